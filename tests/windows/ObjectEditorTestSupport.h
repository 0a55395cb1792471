#pragma once
// The object editor on a workspace of its own: a connection, a definition read
// from a file or from text, an instance tree reverse-engineered from the
// database, and the editor opened (not modally) on a copy of one object or on
// a new one, as the Schema Explorer opens it. Cells and fields are edited the
// way a user does: click, type, move on.
#include "ObjectEditorControlsSupport.h"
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
#include "windows/editor/ObjectEditorDialog.h"
#include "windows/frame/Icons.h"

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

using reversetest::PostgresDatabase;

} // namespace editortest
