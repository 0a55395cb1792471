#pragma once
// The cell value dialog driven as the user drives it, for the grid tests of
// the windows that show one.
#include "windows/console/CellValueDialog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace celltest {

// Double-clicks the cell; once the dialog is up, the memo shows what was
// handed over, the keys are typed at its end (after selecting all when
// replace) and OK is clicked. Returns what the memo showed.
inline QString EditCell(TDBListView *grid, int column, int row, const QString &keys, bool replace = false)
{
  struct State
  {
    QString shown = u"<no dialog>"_s;
    bool done = false;
    std::function<void(int)> act;
  };
  auto state = std::make_shared<State>();
  std::weak_ptr<State> weak = state;
  state->act = [weak, keys, replace](int attempts) {
    const std::shared_ptr<State> s = weak.lock();
    if (!s || s->done)
      return;
    auto *dialog = dynamic_cast<TfrmdbListViewEdit *>(QApplication::activeModalWidget());
    if (!dialog) {
      if (attempts > 0)
        QTimer::singleShot(5, [weak, attempts] {
          if (const std::shared_ptr<State> again = weak.lock())
            again->act(attempts - 1);
        });
      return;
    }
    s->done = true;
    QPlainTextEdit *memo = dialog->Memo();
    s->shown = memo->toPlainText();
    if (replace)
      QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    else
      QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, keys);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  };
  QTimer::singleShot(5, [weak] {
    if (const std::shared_ptr<State> s = weak.lock())
      s->act(1000);
  });
  grid->scrollTo(grid->model()->index(row, column));
  const QRect rect = grid->visualRect(grid->model()->index(row, column));
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
  const QString shown = state->shown;
  return shown;
}

} // namespace celltest
