#pragma once
// A folder of the test's own under the system's temporary folder, removed with
// all it holds when the object goes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace korvel::test_support {

class TempDir {
public:
    // `prefix` starts the folder's name; the rest makes it unique.
    explicit TempDir(const std::string& prefix = "korvel-") {
        namespace fs = std::filesystem;
        // A name no one holds, made here and now, private to this user (as mkdtemp makes it).
        std::random_device seed;
        std::mt19937 gen(seed());
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate = base / (prefix + std::to_string(gen() % 1000000000u));
            std::error_code failed;
            if (fs::create_directory(candidate, failed)) path_ = candidate;
        }
        if (path_.empty()) {
            // Without its folder a test would write wherever it runs.
            std::perror((base / prefix).string().c_str());
            std::abort();
        }
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace, ignored);
    }
    ~TempDir() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        // A test may have taken the write right away from the folder.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // The names of the entries directly in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

}  // namespace korvel::test_support
