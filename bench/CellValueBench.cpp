// Measures the cell value dialog on large values: the time from handing the
// value over to the first painted memo, a key typed at the value's end and at
// its start (each to the memo painted again), and reading the value back
// after an edit. Beside the dialog, the memo as it was before: the whole value
// in one QPlainTextEdit, unwrapped and wrapped anywhere, so that what showing
// a long line in pieces saves shows.
//
//   tabulex_cell_bench [--chars N] [--runs N]
#include "windows/console/CellValueDialog.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <clocale>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using namespace bench;

void Painted(QPlainTextEdit *memo)
{
  memo->viewport()->repaint();
  QCoreApplication::processEvents();
}

void Key(QPlainTextEdit *memo, int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(memo, &press);
  Painted(memo);
}

struct TsTimes
{
  QList<double> Open, AtEnd, AtStart, ReadBack;
};

// One run: open (value in, shown, painted), a key at the end, a key at the
// start, and the text read back.
void Measure(QPlainTextEdit *memo, const std::function<void()> &open, const std::function<QString()> &read,
             TsTimes &times)
{
  QElapsedTimer timer;
  timer.start();
  open();
  Painted(memo);
  times.Open << Milliseconds(timer);
  Key(memo, Qt::Key_End, Qt::ControlModifier);
  timer.restart();
  Key(memo, Qt::Key_X, Qt::NoModifier, u"x"_s);
  times.AtEnd << Milliseconds(timer);
  Key(memo, Qt::Key_Home, Qt::ControlModifier);
  timer.restart();
  Key(memo, Qt::Key_Y, Qt::NoModifier, u"y"_s);
  times.AtStart << Milliseconds(timer);
  timer.restart();
  const QString value = read();
  times.ReadBack << Milliseconds(timer);
  if (!value.startsWith(u'y') || !value.endsWith(u'x'))
    Fail(u"the keys did not land where they were typed"_s);
}

void Print(const char *shape, const char *memo, const TsTimes &times)
{
  const auto cell = [](const QList<double> &values) {
    const TsSpread spread = SpreadOf(values);
    return QString::asprintf("%8.1f [%.0f-%.0f]", spread.Median, spread.Low, spread.High);
  };
  std::printf("%-26s %-24s %22s %22s %22s %20s\n", shape, memo, qPrintable(cell(times.Open)),
              qPrintable(cell(times.AtEnd)), qPrintable(cell(times.AtStart)),
              qPrintable(cell(times.ReadBack)));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
  std::setlocale(LC_ALL, "");
  QTemporaryDir temporary;
  PrepareOffscreen(temporary);
  QApplication app(argc, argv);

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({u"chars"_s, u"Characters of the value."_s, u"n"_s, u"1000000"_s});
  parser.addOption({u"runs"_s, u"Runs of each measurement; the median is shown."_s, u"n"_s, u"3"_s});
  parser.addOption({u"old"_s, u"Also measure the memo as it was (seconds per key)."_s});
  parser.process(app);
  const qsizetype chars = std::max<qsizetype>(1, parser.value(u"chars"_s).toLongLong());
  const int runs = std::max(1, parser.value(u"runs"_s).toInt());

  QString line;
  line.reserve(chars);
  for (qsizetype i = 0; i < chars; ++i)
    line += QChar(u'a' + int(i * 7 % 26));
  QString lines = line;
  for (qsizetype i = 100; i < lines.size(); i += 101)
    lines.insert(i, u'\n');
  const struct
  {
    const char *label;
    QString value;
  } shapes[] = {{"one line", line}, {"lines of 100", lines}};

  std::printf("Cell value dialog, %lld characters: ms, median [smallest-largest] of %d runs\n",
              qlonglong(chars), runs);
  std::printf("%-26s %-24s %22s %22s %22s %20s\n", "value", "memo", "open to painted", "key at end",
              "key at start", "read back");
  for (const auto &shape : shapes) {
    for (const quint8 options : {quint8(0), quint8(cvoWrap)}) {
      TsTimes times;
      for (int run = 0; run < runs; ++run) {
        TfrmdbListViewEdit dialog;
        dialog.resize(800, 600);
        dialog.SetOptions(options);
        dialog.show();
        QCoreApplication::processEvents();
        Measure(
            dialog.Memo(), [&] { dialog.SetValue(shape.value); }, [&] { return dialog.GetValue(); }, times);
      }
      Print(shape.label, options ? "dialog, wrapped" : "dialog", times);
    }
    if (!parser.isSet(u"old"_s))
      continue;
    // The whole value in one memo, as the dialog showed it before.
    for (const bool anywhere : {false, true}) {
      TsTimes times;
      for (int run = 0; run < runs; ++run) {
        QPlainTextEdit memo;
        memo.resize(800, 600);
        memo.setLineWrapMode(anywhere ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        memo.setWordWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WordWrap);
        memo.show();
        QCoreApplication::processEvents();
        Measure(
            &memo, [&] { memo.setPlainText(shape.value); }, [&] { return memo.toPlainText(); }, times);
      }
      Print(shape.label, anywhere ? "one block, wrap anywhere" : "one block, no wrap", times);
    }
  }
  return 0;
}
