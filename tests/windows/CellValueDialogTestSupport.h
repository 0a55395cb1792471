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

// One showing of the dialog: the keys typed at the memo's end (after
// selecting all when replace), then OK, or Cancel when ok is false.
struct Visit
{
  QString keys;
  bool replace = false;
  bool ok = true;
};

// Double-clicks the cell and answers each showing of the dialog with the
// next visit, as the user would. Returns what the memo showed each time
// ("<no dialog>" for a showing that never came); a showing beyond the
// visits is cancelled and adds its text.
inline QStringList EditCellVisits(TDBListView *grid, int column, int row, const QList<Visit> &visits)
{
  struct State
  {
    QStringList shown;
    qsizetype next = 0;
    std::function<void(int)> act;
  };
  auto state = std::make_shared<State>();
  std::weak_ptr<State> weak = state;
  const auto again = [weak](int attempts) {
    QTimer::singleShot(5, [weak, attempts] {
      if (const std::shared_ptr<State> s = weak.lock())
        s->act(attempts);
    });
  };
  state->act = [weak, visits, again](int attempts) {
    const std::shared_ptr<State> s = weak.lock();
    if (!s)
      return;
    auto *dialog = dynamic_cast<TfrmdbListViewEdit *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) {
      if (attempts > 0)
        again(attempts - 1);
      return;
    }
    QPlainTextEdit *memo = dialog->Memo();
    s->shown << memo->toPlainText();
    // A showing no visit expected is cancelled, and shows in the result.
    if (s->next >= visits.size()) {
      QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
      return;
    }
    const Visit &visit = visits[s->next++];
    if (visit.replace)
      QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    else
      QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, visit.keys);
    QTest::mouseClick(visit.ok ? dialog->OkButton() : dialog->CancelButton(), Qt::LeftButton);
    // The dialog may come back (refused text): the next visit answers it.
    again(1000);
  };
  again(1000);
  grid->scrollTo(grid->model()->index(row, column));
  const QRect rect = grid->visualRect(grid->model()->index(row, column));
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
  QStringList shown = state->shown;
  while (shown.size() < visits.size())
    shown << u"<no dialog>"_s;
  return shown;
}

// One showing: the keys typed and OK. Returns what the memo showed.
inline QString EditCell(TDBListView *grid, int column, int row, const QString &keys, bool replace = false)
{
  return EditCellVisits(grid, column, row, {{keys, replace, true}}).constFirst();
}

} // namespace celltest
