#pragma once
// The object editor on a workspace of its own: a connection, a definition read
// from a file or from text, an instance tree reverse-engineered from the
// database, and the editor opened (not modally) on a copy of one object or on
// a new one, as the Schema Explorer opens it. Cells and fields are edited the
// way a user does: click, type, move on.
#include "engine/instances/ReverseTestSupport.h"
#include "support/TestEnv.h"

#include "engine/definitions/MetaData.h"
#include "engine/instances/Data.h"
#include "engine/instances/ReverseEngineer.h"
#include "engine/running/Connection.h"
#include "foundation/PreferenceLib.h"
#include "platform/ado/AdoConnection.h"
#include "platform/ado/AdoRecordset.h"
#include "ui/EditableGrid.h"
#include "ui/EditableGridEditors.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"
#include "windows/Icons.h"
#include "windows/ObjectEditorDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace editortest {

class EditorWorkspace
{
public:
  // definition: a file name beside the program, or the document's text.
  EditorWorkspace(const QString &definition, const QString &connectionString)
  {
    headers = PaintHeaderImages();
    workspace.SetPreferences(&preferences);
    workspace.SetHeaderImageList(&headers);
    TcMetaData *metaData = workspace.MetaData();
    if (definition.startsWith(u'<'))
      metaData->SetXML(definition);
    else
      metaData->LoadFromFile(QCoreApplication::applicationDirPath() + u'/' + definition);
    workspace.LoadHighlighting();
    if (!connectionString.isEmpty()) {
      workspace.Connection()->SetConnectionString(connectionString);
      workspace.Connection()->Connect();
    }
  }

  TcMetaData *Definition() { return workspace.MetaData(); }
  TcConnection *Connection() { return workspace.Connection(); }

  // Reads the database again into a fresh tree.
  TcData *Reverse()
  {
    root = std::make_unique<TcData>();
    root->SetMetaData(Definition());
    ReverseEngineer(Definition(), root.get());
    return root.get();
  }

  TcData *Find(const QString &displayText) const
  {
    return reversetest::FindDisplayed(root.get(), displayText);
  }

  TcMetaData *Object(const QString &name)
  {
    return Definition()->FindByKindAndName(KindSet({ekObject}), name);
  }
  static TcMetaData *EditorOf(const TcData *instance)
  {
    return instance && instance->MetaData() ? instance->MetaData()->FindChildByType(ekEditor, {}) : nullptr;
  }

  // The copy the editor edits: it sees the objects above the original.
  static std::unique_ptr<TcData> EditCopy(const TcData *original)
  {
    auto copy = std::make_unique<TcData>(original->Owner());
    copy->Assign(original);
    return copy;
  }
  // A new object of that kind under parent.
  std::unique_ptr<TcData> NewInstance(TcData *parent, const QString &objectName)
  {
    auto instance = std::make_unique<TcData>(parent);
    instance->SetMetaData(Object(objectName));
    return instance;
  }

  // Runs statements on a connection of its own.
  void Execute(const QStringList &statements) const
  {
    AdoConnection connection;
    connection.Open(workspace.Connection()->ConnectionString());
    for (const QString &sql : statements)
      connection.Execute(sql);
    connection.Close();
  }
  // The rows of a query on a connection of its own, each row's values joined
  // by "|" (NULL as "<null>").
  QStringList Rows(const QString &sql) const
  {
    AdoConnection connection;
    connection.Open(workspace.Connection()->ConnectionString());
    QStringList rows;
    AdoRecordsetPtr result = connection.Execute(sql);
    while (result && !result->Eof()) {
      QStringList values;
      for (int i = 0; i < result->Fields().Count(); ++i) {
        const QVariant value = result->Fields().Item(i).Value();
        values << (value.isNull() ? u"<null>"_s : value.toString());
      }
      rows << values.join(u'|');
      result->MoveNext();
    }
    connection.Close();
    return rows;
  }

  TcPreferenceList preferences;
  QList<QPixmap> headers;
  TcFormSet workspace;
  std::unique_ptr<TcData> root;
};

// The editor shown and active, as the user sees it.
inline std::unique_ptr<TfrmEditor> OpenEditor(EditorWorkspace &workspace, TcData *instance, int mode,
                                              TcMetaData *editorNode = nullptr)
{
  auto editor = std::make_unique<TfrmEditor>();
  editor->SetFormSet(&workspace.workspace);
  editor->SetInstance(instance);
  editor->SetMode(mode);
  editor->SetEditorNode(editorNode ? editorNode : EditorWorkspace::EditorOf(instance));
  editor->show();
  editor->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(editor.get()));
  return editor;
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

using reversetest::PostgresDatabase;

} // namespace editortest
