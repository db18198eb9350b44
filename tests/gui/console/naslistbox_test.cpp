// SPDX-License-Identifier: GPL-3.0-or-later
// Where a server's item goes in the list: after every name its upper-cased form is greater than,
// by UTF-16 code units, so an equal name goes before the one listed already.
#include "console/naslistbox.h"

#include <QTest>

using namespace quorvix;

class NasListBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void insertPositionFollowsTheUpperCasedName_data() {
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("position");
    const QStringList nas = {"Nas1", "nas10", "NAS2"};
    QTest::newRow("first") << nas << "archive" << 0;
    QTest::newRow("between 10 and 2") << nas << "nas1a" << 2;  // "NAS1A": after "NAS10", as A > 0
    QTest::newRow("last") << nas << "zeta" << 3;
    QTest::newRow("equal goes before") << nas << "NAS10" << 1;
    QTest::newRow("letter case ignored") << QStringList{"beta"} << "ALPHA" << 0;
    // Code units, not the locale: every Latin capital sorts before the Japanese name.
    QTest::newRow("non-Latin after Latin") << QStringList{"Alpha", "経理部"} << "Omega" << 1;
    QTest::newRow("empty list") << QStringList{} << "x" << 0;
  }
  void insertPositionFollowsTheUpperCasedName() {
    QFETCH(QStringList, listed);
    QFETCH(QString, title);
    QFETCH(int, position);
    QCOMPARE(CNasListBox::InsertPosition(listed, title), position);
  }
};

QTEST_GUILESS_MAIN(NasListBoxTest)
#include "naslistbox_test.moc"
