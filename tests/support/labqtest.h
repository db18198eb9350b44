// SPDX-License-Identifier: GPL-3.0-or-later
// main() of a Qt Test program that starts servers and services: like a LAB GoogleTest, it refuses
// to run outside the network lab (scripts/lab.sh), so nothing it makes send can leave the machine.
//
//   class MainViewTest : public QObject { Q_OBJECT ... };
//   QUORVIX_QTEST_LAB_MAIN(MainViewTest)
//   #include "mainview_test.moc"
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include "tests/support/labguard.h"

#define QUORVIX_QTEST_LAB_MAIN(TestObject) \
  int main(int argc, char** argv) {        \
    quorvix::test::RequireLab();           \
    QApplication app(argc, argv);          \
    TestObject tc;                         \
    QTEST_SET_MAIN_SOURCE_PATH             \
    return QTest::qExec(&tc, argc, argv);  \
  }

// The same for a test without windows of its own.
#define QUORVIX_QTEST_LAB_GUILESS_MAIN(TestObject) \
  int main(int argc, char** argv) {                \
    quorvix::test::RequireLab();                   \
    QCoreApplication app(argc, argv);              \
    TestObject tc;                                 \
    QTEST_SET_MAIN_SOURCE_PATH                     \
    return QTest::qExec(&tc, argc, argv);          \
  }
