// SPDX-License-Identifier: GPL-3.0-or-later
// Qt Serial Port wants an application object on the thread that opens ports
// (its socket notifiers need an event dispatcher); none of the tests runs its
// event loop.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
