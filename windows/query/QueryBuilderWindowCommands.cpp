// The Query Builder's commands: the Query Wizard, Edit SQL, conditions from
// the grid, result columns, Auto Refresh, the panes, the clipboard and the
// saved queries.
#include "windows/query/QueryBuilderWindow.h"

#include "engine/running/Connection.h"
#include "engine/running/Execute.h"
#include "engine/running/LifeGuard.h"
#include "engine/statements/Favorite.h"
#include "engine/statements/Schema.h"
#include "engine/statements/Statement.h"
#include "engine/statements/StatementBuild.h"
#include "foundation/TextRoutines.h"
#include "ui/FormSet.h"
#include "ui/Prompt.h"
#include "ui/ResultGrid.h"
#include "windows/query/QueryWizardCondition.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

using namespace Qt::StringLiterals;

void TfrmGrid::onQueryWizard()
{
  TcFormSet *formSet = FormSet();
  if (!formSet)
    return;
  const TcLifeGuard self(this);
  // The wizard reads the schema: a connection that broke opens again first.
  if (!CheckConnection(true) || !self)
    return;
  const bool finished = m_statement->EditWithWizard(formSet);
  if (!self)
    return;
  ApplySyntax();
  if (finished) {
    RebuildDiagram();
    RunQuery(AutoRefresh());
  } else {
    // The wizard may have read the schema cache again, whose columns the
    // boxes list: they are made again, the grid stays.
    ClearParts(cpDiagram);
    BuildDiagram();
  }
  if (self)
    SetState();
}

void TfrmGrid::onEditSQL()
{
  const TcLifeGuard self(this);
  const bool edited = m_statement->EditSQLText(FormSet());
  if (!self)
    return;
  if (edited) {
    ApplySyntax();
    RebuildDiagram();
    RunQuery(AutoRefresh());
  }
  if (self)
    SetState();
}

void TfrmGrid::onRefresh()
{
  TcConnection *connection = FormSet() ? FormSet()->Connection() : nullptr;
  if (connection && connection->ConnectionLost()) {
    // The rows come from a session that is gone: the query runs again on a new one.
    RunAndSetState(true);
    return;
  }
  lvGrid->RefreshRows();
  SetState();
}

void TfrmGrid::onAddCondition()
{
  const int column = lvGrid->CellColumn();
  const int row = lvGrid->CellRow();
  const bool cell = column >= 0 && row >= 0;
  // A column of a "*" is its table's column.
  const TsResultColumn source = cell ? ResultColumnAt(*m_statement, column) : TsResultColumn();
  const QString value = lvGrid->GetCellText();
  // A NULL cell shows "(null)": it asks for "is null", a text for "=".
  const bool null = cell && (value.isEmpty() || lvGrid->Model()->IsNull(row, column));
  auto condition = std::make_unique<TcStatementPartCondition>();
  condition->SetValueCondition(source.Column ? static_cast<TcObject *>(source.Column) : source.Part,
                               null ? ecpIsNull : ecpEqual, null ? QString() : value);
  if (source.Column)
    condition->Left()->SetPrefix(source.Part->Prefix());

  const TcLifeGuard self(this);
  bool accepted = false;
  {
    TfrmStatementBuildCondition dialog(this);
    dialog.SetFormSet(FormSet());
    dialog.SetStatement(m_statement.get());
    dialog.SetCondition(condition.get());
    accepted = dialog.exec() == QDialog::Accepted;
  }
  if (!self)
    return;
  if (accepted) {
    m_statement->Insert(m_statement->GetCount(), condition.release());
    // The condition's style bits follow the statement's.
    m_statement->SetOuterJoinStyle(m_statement->OuterJoinStyle());
    RebuildDiagram();
    RunQuery(true);
  }
  if (self)
    SetState();
}

void TfrmGrid::onDeleteColumn()
{
  TcStatementPart *part = SingleColumnPartAt(*m_statement, lvGrid->CellColumn());
  if (!part)
    return;
  m_statement->Remove(part);
  RebuildDiagram();
  RunAndSetState(true);
}

void TfrmGrid::onSortByColumn()
{
  if (!AddSortByResultColumn(*m_statement, lvGrid->CellColumn()))
    return;
  RebuildDiagram();
  RunAndSetState(true);
}

void TfrmGrid::onAutoRefresh()
{
  RunAndSetState(AutoRefresh());
}

void TfrmGrid::onViewObjects()
{
  if (m_actions[actShowViewObjects]->isChecked()) {
    // The minimum height resizes the pane at once: the height to restore is
    // the one kept before.
    const int height = m_paneHeight;
    pnlObjects->setMinimumHeight(MinimumPaneHeight);
    m_paneHeight = height;
    SetPaneHeight(height);
  } else {
    pnlObjects->setMinimumHeight(0);
    SetPaneHeight(0);
  }
  SetState();
}

void TfrmGrid::onCopy()
{
  if (GridIsActive())
    QGuiApplication::clipboard()->setText(lvGrid->GetCellText());
}

void TfrmGrid::onClear()
{
  ClearParts(cpDiagram | cpGridColumns | cpStatement);
  ApplySyntax();
  ShowReadOnlyReason({});
  SetState();
}

void TfrmGrid::SetState()
{
  const bool column = lvGrid->CellColumn() >= 0 && ResultColumnAt(*m_statement, lvGrid->CellColumn()).Part;
  for (TeAction off : {actEditUndo, actEditCut, actEditPaste, actEditSelectAll, actEditDelete, actEditNewRow,
                       actEditDeleteRow})
    m_actions[off]->setEnabled(false);
  m_actions[actEditCopy]->setEnabled(GridIsActive());
  m_actions[actGridDeleteColumn]->setEnabled(column);
  m_actions[actGridSort]->setEnabled(column);
  for (TeAction on : {actEditClear, actEditRefresh, actGridAdd, actGridSQL, actGridAddCondition,
                      actShowViewObjects, actShowAutoRefresh, actFavoritesEdit})
    m_actions[on]->setEnabled(true);
}

// ---------------------------------------------------------------- saved queries

void TfrmGrid::mnuFavoritesClick()
{
  if (TcFormSet *formSet = FormSet())
    formSet->FillFavoritesMenu(mnuFavorites);
  m_actions[actFavoritesAdd]->setEnabled(!m_statement->GetXML().isEmpty());
}

void TfrmGrid::onFavoritesAdd()
{
  TcFormSet *formSet = FormSet();
  if (!formSet)
    return;
  const TcLifeGuard self(this);
  const std::optional<QString> heading =
      TcPrompt::Input(u"Add Saved Query"_s, u"Please specify a 'Saved Query' heading"_s, {}, false, this);
  if (!self || !heading || TrimText(*heading).isEmpty() || m_statement->GetXML().isEmpty())
    return;
  TcFavorite *favorites = formSet->Favorites();
  TcFavoriteItem *item = favorites->AddStatement(*heading, *m_statement);
  item->SetPanelHeight(pnlObjects->height());
  favorites->SaveToFile();
}

void TfrmGrid::onFavoritesEdit()
{
  if (TcFormSet *formSet = FormSet())
    formSet->Favorites()->Manage();
}
