// SPDX-License-Identifier: GPL-3.0-or-later
// How the terminal pane holds up as it fills: per append, per tick (append and
// a synchronous repaint), per full repaint, per re-wrap and per save, at 1, 10
// and 50 MB of content; once for binary-mode text that never breaks a line and
// for text that breaks every 80 characters, and for millions of short lines.
#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/terminal_view.h"
#include "terminal/terminal_render.h"
#include "terminal/terminal_save.h"

namespace {

using Clock = std::chrono::steady_clock;
using korvel::app::TerminalView;

double MillisPer(int count, const std::function<void()>& step) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) step();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / count;
}

long RssMiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kib = 0;
    while (status >> key)
        if (key == "VmRSS:") {
            status >> kib;
            break;
        }
    return kib / 1024;
}

// What the receive tick hands the pane in binary mode: 120 bytes as "%02x ".
std::vector<QString> BinaryChunks() {
    std::vector<QString> chunks;
    for (int c = 0; c < 16; ++c) {
        std::string bytes;
        for (int i = 0; i < 120; ++i) bytes += static_cast<char>(c * 120 + i);
        chunks.push_back(QString::fromStdString(korvel::terminal::RenderChunk(bytes, true, false)));
    }
    return chunks;
}

// Lines of `width` characters and CR LF, cut into 360-character chunks.
std::vector<QString> LineChunks(int width) {
    QString text;
    for (int line = 0; text.size() < 16 * 360; ++line)
        text += QStringLiteral("line %1: the quick brown fox jumps over the lazy dog, temperature 23.5 C")
                    .arg(line, 6, 10, QLatin1Char('0'))
                    .leftJustified(width, QLatin1Char('.'), true) +
                QStringLiteral("\r\n");
    std::vector<QString> chunks;
    for (int c = 0; c < 16; ++c) chunks.push_back(text.mid(c * 360, 360));
    return chunks;
}

void Run(const char* title, const std::vector<QString>& chunks) {
    TerminalView view;
    view.resize(900, 400);
    view.show();
    QApplication::processEvents();
    std::printf("\n%s (%d columns, %d rows in sight)\n", title, view.columnCount(), view.visibleRowCount());
    std::printf("%8s %12s %12s %12s %12s %12s %9s\n", "content", "append ms", "tick ms", "repaint ms", "rewrap ms",
                "save ms", "RSS MiB");

    size_t next = 0;
    const auto append = [&](bool scrollToEnd) { view.appendText(chunks[next++ % chunks.size()], scrollToEnd); };
    const auto fillStart = Clock::now();
    for (const qsizetype mb : {1, 10, 50}) {
        while (view.length() < mb * 1000 * 1000) append(true);
        const double appendMs = MillisPer(2000, [&] { append(true); });
        const double tickMs = MillisPer(200, [&] {
            append(true);
            view.viewport()->repaint();
        });
        const double repaintMs = MillisPer(200, [&] { view.viewport()->repaint(); });
        // Keep-position appends while scrolled to the top: the rows in sight do not change.
        view.verticalScrollBar()->setValue(0);
        const double keepMs = MillisPer(200, [&] {
            append(false);
            view.viewport()->repaint();
        });
        const double rewrapMs = MillisPer(4, [&] {
            view.resize(view.width() == 900 ? 700 : 900, view.height());
            QApplication::processEvents();
        });
        const auto path = std::filesystem::temp_directory_path() / "korvel-terminal-bench.txt";
        const double saveMs = MillisPer(1, [&] {
            korvel::terminal::TerminalFileWriter writer;
            writer.Open(path.string());
            view.forEachChunk([&](QStringView piece) {
                writer.Write(std::u16string_view(reinterpret_cast<const char16_t*>(piece.utf16()),
                                                 static_cast<size_t>(piece.size())));
            });
            if (writer.Commit() != korvel::terminal::SaveStatus::Ok) std::printf("save failed\n");
        });
        std::filesystem::remove(path);
        std::printf("%5lld MB %12.4f %12.4f %12.4f %12.2f %12.1f %9ld   (tick kept at top: %.4f ms)\n",
                    static_cast<long long>(mb), appendMs, tickMs, repaintMs, rewrapMs, saveMs, RssMiB(), keepMs);
    }
    std::printf("filled %lld chars in %lld appends, %.1f s\n", static_cast<long long>(view.length()),
                static_cast<long long>(next), std::chrono::duration<double>(Clock::now() - fillStart).count());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Run("binary mode: 360-char hex chunks, never a line break", BinaryChunks());
    Run("text mode: 360-char chunks, CR LF every 80 chars", LineChunks(78));
    Run("text mode: 360-char chunks, CR LF every 10 chars", LineChunks(8));
    return 0;
}
