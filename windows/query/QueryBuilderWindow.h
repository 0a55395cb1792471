#pragma once
// The Query Builder (TfrmGrid), tool kind 2 of a workspace: builds one
// SELECT statement model visually and shows its result. The upper pane draws
// the statement as a diagram (a TvPanel per table, a TvEdge per column
// join); the lower pane is an updatable result grid. Tables and conditions
// come from the Query Wizard, columns and joins from dragging a column onto
// the grid or onto another table's column, conditions from the current grid
// cell; Edit SQL replaces the model by text typed by hand. After every change
// the diagram is rebuilt and, with Auto Refresh on, the query runs again.
//
// The SQL always comes from the model's generation; a statement the model
// cannot write runs nothing and its reason shows in the status bar. The grid
// writes a changed cell back to the one row it came from (keyed by the
// primary keys); rows that cannot be keyed show read-only with the reason
// under the grid.
//
// The statement, the runner and the diagram belong to the window. Boxes and
// lines are rebuilt from the statement; a box that goes while one of its
// own handlers runs (a drop ending on its list) is freed from the event loop.
#include "ui/ActionTable.h"
#include "ui/FormWindow.h"

#include <QList>
#include <QPointer>
#include <QToolBar>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class TDBListView;
class TImageListBox;
class TcColumnDropTarget;
class TcExecute;
class TcStatement;
class TcStatementPartCondition;
class TvEdge;
class TvPanel;

class TfrmGrid final : public TcFormWindow
{
  Q_OBJECT

public:
  enum TeAction {
    actEditUndo,
    actEditCut,
    actEditCopy,
    actEditPaste,
    actEditSelectAll,
    actEditDelete,
    actEditClear,
    actEditRefresh,
    actGridAdd,
    actGridSQL,
    actGridDeleteColumn,
    actGridAddCondition,
    actGridSort,
    actEditNewRow,
    actEditDeleteRow,
    actShowViewObjects,
    actShowAutoRefresh,
    actFavoritesAdd,
    actFavoritesEdit,
    ActionCount
  };
  using TcActions = TcActionTable<TeAction, ActionCount>;
  // TfrmGrid::ClearParts bits.
  enum TeClearPart : quint8 { cpDiagram = 1, cpGridColumns = 2, cpStatement = 4 };
  static constexpr int DesignedPaneHeight = 93;
  static constexpr int MinimumPaneHeight = 30;
  // Room below the lowest box.
  static constexpr int PaneBorder = 4;

  explicit TfrmGrid(TcFrameServices *mainForm, QWidget *parent = nullptr);
  ~TfrmGrid() override;

  // Makes the frame open this window for the Query Builder.
  static void Install();

  // ---- tool-window protocol
  bool InitializeForm(TeFormOpenMode mode, const QString &fileName) override;
  bool CloseForm() override { return true; }
  // The statement becomes the text (plain SQL) and runs with Auto Refresh;
  // the Schema Explorer's Grid Query reaches the builder this way
  // (TcFormSet::ShowSQLInTool with the Query Builder's kind).
  bool LoadSQL(const QString &sql, bool noRun) override;
  bool LoadFavorite(TcFavoriteItem *item, bool noRun) override;
  void onPreferenceChange() override;
  // The boxes list the cache's columns: they go before the cache does and
  // are made again from the statement bound to the new one.
  void onSchemaReload(bool done) override;
  void FormActivate() override;
  QList<QMenu *> MergedMenus() const override;
  // Room for a row of boxes above a grid of some rows.
  QSize sizeHint() const override { return {760, 520}; }

  // ---- operations
  void RebuildDiagram();
  // Runs the statement's SQL into the grid when run is set; true when
  // nothing was to run or the run succeeded.
  bool RunQuery(bool run);
  void ClearParts(int parts);
  void SetState();
  void GridDisplayMessage(const QString &text);
  void onMovePanel(TvPanel *box);
  // The diagram's drag events: whether a column dragged from source may be
  // dropped on sender at position, and what a drop does.
  bool onDragOver(QWidget *sender, QObject *source, QPoint position);
  void onDestinationPanelEndDrag(TImageListBox *sender, QWidget *target, QPoint position);

  // ---- commands
  void onQueryWizard();
  void onEditSQL();
  void onRefresh();
  void onAddCondition();
  void onDeleteColumn();
  void onSortByColumn();
  void onAutoRefresh();
  void onViewObjects();
  void onCopy();
  void onClear();
  void mnuFavoritesClick();
  void onFavoritesAdd();
  void onFavoritesEdit();

  // ---- parts
  TcStatement *Statement() const { return m_statement.get(); }
  TcExecute *Executor() const { return m_executor.get(); }
  TDBListView *Grid() const { return lvGrid; }
  QWidget *ObjectsPane() const { return pnlObjects; }
  QLabel *GridStatus() const { return lblGridStatus; }
  QAction *Action(TeAction action) const { return m_actions[action]; }
  QToolBar *ToolBar() const { return m_toolBar; }
  QMenu *EditMenu() const { return mnuEdit; }
  QMenu *ToolsMenu() const { return mnuTools; }
  QMenu *QueryMenu() const { return mnuQuery; }
  QMenu *FavoritesMenu() const { return mnuFavorites; }
  QMenu *GridPopup() const { return popGrid; }
  const QList<TvPanel *> &Boxes() const { return m_boxes; }
  const QList<TvEdge *> &Edges() const { return m_edges; }
  int PaneHeight() const { return m_paneHeight; }
  bool AutoRefresh() const;
  // The grid's drop target (a column dropped there becomes a result column).
  TcColumnDropTarget *GridDropTarget() const { return m_gridDrop; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void ApplySyntax();
  // RunQuery, then SetState unless the run closed the window.
  void RunAndSetState(bool run);
  // The boxes and lines of the statement, on a cleared pane.
  void BuildDiagram();
  // Makes the pane tall enough for boxes reaching down to bottom.
  void ShowBoxesDownTo(int bottom);
  void StoreColumnWidths();
  void ShowReadOnlyReason(const QString &reason);
  void FormDeactivate();
  void SetPaneHeight(int height);
  bool GridIsActive() const;

  std::unique_ptr<TcStatement> m_statement;
  std::unique_ptr<TcExecute> m_executor;
  int m_paneHeight = DesignedPaneHeight;
  TeFormOpenMode m_openMode = efmConnect;

  QWidget *pnlObjects = nullptr;
  QSplitter *spltrQuery = nullptr;
  TDBListView *lvGrid = nullptr;
  QLabel *lblGridStatus = nullptr;
  TcColumnDropTarget *m_gridDrop = nullptr;
  QList<TvPanel *> m_boxes;
  QList<TvEdge *> m_edges;
  TcActions m_actions;
  QPointer<QToolBar> m_toolBar;
  QMenu *mnuEdit = nullptr;
  QMenu *mnuTools = nullptr;
  QMenu *mnuQuery = nullptr;
  QMenu *mnuFavorites = nullptr;
  QMenu *popGrid = nullptr;
  bool m_gridActive = false;
  bool m_deactivateHooked = false;
  bool m_active = false;
  // The splitter has its first real size: the pane's height is the user's from now on.
  bool m_laidOut = false;
};
