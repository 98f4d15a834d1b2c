// The benches' wait for a condition of the running program.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "bench/LoggedInHub.h"

// The condition holds as the loop is about to sleep, but an event already due in that same
// pass undoes it (as a page merged in asks for the profiles of its tiles), and it holds again
// only later (their answers): the wait goes on until it holds once the loop has returned.
TEST(LoggedInHubRunUntil, WaitsOnWhenTheLastPassUndoesTheCondition) {
    bool held = false;
    bool undone = false;
    QTimer arm;
    arm.setSingleShot(true);
    QObject::connect(&arm, &QTimer::timeout, [&] { held = true; });
    QTimer undo;
    undo.setSingleShot(true);
    QTimer redo;
    redo.setSingleShot(true);
    QObject::connect(&undo, &QTimer::timeout, [&] {
        held = false;
        redo.start(20);
    });
    QObject::connect(&redo, &QTimer::timeout, [&] { held = true; });
    QObject watcher;
    QObject::connect(QCoreApplication::eventDispatcher(), &QAbstractEventDispatcher::aboutToBlock,
                     &watcher, [&] {
                         if (held && !undone) {
                             undone = true;
                             undo.start(0);
                         }
                     });
    arm.start(0);

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(LoggedInHub::runUntil([&] { return held; }, 5000));
    EXPECT_TRUE(undone);
    EXPECT_TRUE(held);
    EXPECT_LT(clock.elapsed(), 5000);
}

// A condition that never holds ends the wait at its deadline, with false.
TEST(LoggedInHubRunUntil, GivesUpAtTheDeadline) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(LoggedInHub::runUntil([] { return false; }, 100, 10));
    EXPECT_LT(clock.elapsed(), 5000);
}
