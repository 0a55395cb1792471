#pragma once
// A result grid on a real database and a cell value dialog that answers as
// told, for the grid tests.
#include "support/HeaderClick.h"
#include "support/TestEnv.h"
#include "ui/Prompt.h"
#include "ui/ResultGrid.h"

#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace gridtest {

struct EditorScript
{
  bool Accept = true;
  QString Edited; // what the user leaves in the dialog
  bool Edit = true;
  // What the grid handed over.
  QString Given;
  quint8 GivenOptions = 0;
  QString Caption;
  int Shown = 0;
};

class ScriptedEditor final : public TcCellValueEditor
{
public:
  explicit ScriptedEditor(EditorScript *script) : m_script(script) {}
  void SetOptions(quint8 options) override { m_options = options; }
  quint8 Options() const override { return m_options; }
  void SetValue(const QString &text) override { m_value = text; }
  QString GetValue() const override { return m_script->Edit ? m_script->Edited : m_value; }
  void SetCaption(const QString &caption) override { m_script->Caption = caption; }
  void SetBounds(const QRect &bounds, bool) override { m_bounds = bounds; }
  QRect Bounds() const override { return m_bounds; }
  bool Execute() override
  {
    ++m_script->Shown;
    m_script->Given = m_value;
    m_script->GivenOptions = m_options;
    return m_script->Accept;
  }

private:
  EditorScript *m_script;
  quint8 m_options = 0;
  QString m_value;
  QRect m_bounds;
};

inline QString SqliteString()
{
  return u"Driver=SQLite3;Database=%1/%2.db"_s.arg(testenv::scratchDir(),
                                                   QUuid::createUuid().toString(QUuid::WithoutBraces));
}

inline void Exec(AdoConnection &connection, const QString &sql)
{
  connection.Execute(sql);
}

inline QString Scalar(AdoConnection &connection, const QString &sql)
{
  AdoRecordsetPtr rs = connection.Execute(sql);
  if (!rs || rs->Eof())
    return u"<no row>"_s;
  const QVariant value = rs->Fields().Item(0).Value();
  return value.isNull() ? u"<null>"_s : value.toString();
}

// Clicks a cell as the user would (sets the cell cursor and CellClicked).
inline void ClickCell(TDBListView &grid, int column, int row)
{
  grid.scrollTo(grid.model()->index(row, column));
  const QRect rect = grid.visualRect(grid.model()->index(row, column));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rect.center());
}

// Clicks the column's header, as the user sorts.
inline void ClickHeader(TDBListView &grid, int column)
{
  testenv::clickHeaderSection(grid.horizontalHeader(), column);
}

inline QStringList ColumnTexts(const TDBListView &grid, int column)
{
  QStringList texts;
  for (int r = 0; r < grid.Model()->rowCount(); ++r)
    texts.append(grid.Model()->Text(r, column));
  return texts;
}

} // namespace gridtest
