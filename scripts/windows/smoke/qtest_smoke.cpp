// A QtTest case with a widget, run on the offscreen platform under Wine.
#include <QLineEdit>
#include <QTest>

class QtSmoke : public QObject {
  Q_OBJECT
 private slots:
  void typing() {
    QLineEdit edit;
    QTest::keyClicks(&edit, QStringLiteral("M31"));
    QCOMPARE(edit.text(), QStringLiteral("M31"));
  }
};

QTEST_MAIN(QtSmoke)
#include "qtest_smoke.moc"
