#pragma once
// Driving the object editor's controls as a user does: the field of a name,
// the grid panels, clicking and typing into cells and fields.
#include "ui/EditableGrid.h"
#include "ui/EditableGridEditors.h"
#include "windows/editor/ObjectEditorDialog.h"

#include "engine/definitions/MetaData.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace editortest {

inline TExtendedGrid *GridPanel(const TfrmEditor &editor, int index = 0)
{
  int found = 0;
  for (QWidget *control : editor.FieldControls())
    if (auto *grid = qobject_cast<TExtendedGrid *>(control)) {
      if (found == index)
        return grid;
      ++found;
    }
  return nullptr;
}

inline TExtendedEdit *EditFor(const TfrmEditor &editor, const QString &fieldName)
{
  for (QWidget *control : editor.FieldControls())
    if (auto *edit = qobject_cast<TExtendedEdit *>(control);
        edit && edit->MetaData && edit->MetaData->Name() == fieldName)
      return edit;
  return nullptr;
}

inline TExtendedMemo *MemoFor(const TfrmEditor &editor, const QString &fieldName)
{
  for (QWidget *control : editor.FieldControls())
    if (auto *memo = qobject_cast<TExtendedMemo *>(control);
        memo && memo->MetaData && memo->MetaData->Name() == fieldName)
      return memo;
  return nullptr;
}

// The grid column showing that field; -1 when none.
inline int ColumnOf(TGrid *grid, const QString &fieldName)
{
  for (int i = 0; i < grid->GetColumnCount(); ++i)
    if (grid->GetColumn(i)->MetaData && grid->GetColumn(i)->MetaData->Name() == fieldName)
      return i;
  return -1;
}

inline int RowOf(TGrid *grid, const QString &fieldName, const QString &text)
{
  const int column = ColumnOf(grid, fieldName);
  for (int r = 0; r < grid->RowCount(); ++r)
    if (grid->GetCellText(r, column) == text)
      return r;
  return -1;
}

inline void ClickCell(TGrid *grid, int column, int row)
{
  grid->scrollTo(grid->model()->index(row, column));
  const QRect rect = grid->visualRect(grid->model()->index(row, column));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

// Clicks the cell and replaces its text as a user types it: a value list
// cell through its edit box, a check box by clicking until it shows the
// state.
inline void TypeCell(TGrid *grid, int row, const QString &fieldName, const QString &text)
{
  const int column = ColumnOf(grid, fieldName);
  ASSERT_GE(column, 0) << fieldName.toStdString();
  ClickCell(grid, column, row);
  const TGridColumn *description = grid->GetColumn(column);
  if (description->Kind == egdBoolean) {
    if (grid->GetCellText(row, column) != text)
      ClickCell(grid, column, row);
    ASSERT_EQ(grid->GetCellText(row, column), text);
    return;
  }
  QLineEdit *edit = description->Kind == egdDictionary ? grid->ValueList()->Edit() : grid->EditBox();
  ASSERT_TRUE(edit->isVisible()) << fieldName.toStdString();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

inline void TypeField(QLineEdit *edit, const QString &text)
{
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// With TABULEX_SCREENSHOTS naming a folder (and a real display, such as
// Xvfb), the window as drawn is saved there as name.png.
inline void Screenshot(QWidget *window, const QString &name)
{
  const QString folder = qEnvironmentVariable("TABULEX_SCREENSHOTS");
  if (folder.isEmpty())
    return;
  QTest::qWait(300);
  window->grab().save(folder + u'/' + name + u".png"_s);
}

} // namespace editortest
