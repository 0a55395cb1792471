#pragma once
// The Schema Explorer: one instance tree of the database or file the window
// was opened on, shown as an object tree on the left and, on the right, as the
// dependency graph, the generated scripts, the alerts computed from the
// definition's rules and the messages recorded on the definition.
//
// The alert computation runs on a worker thread over the instance tree and the
// definition (TProcessAlert). While it runs the window neither changes nor
// frees either of them, does not read the definition's messages, and keeps
// the alert list empty; closing the window is refused, and a frame that goes
// away cancels and joins the worker before the trees go.
#include "engine/instances/SchemaReading.h"
#include "ui/ActionTable.h"
#include "ui/FormWindow.h"

#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;
class TcAlertPage;
class TcData;
class TcMetaData;
class TcErrorPage;
class TcFindDialog;
class TcObject;
class TcPreferenceList;
class TcQtTreeView;
class TcSqlLexer;
class TfrmMain;
class TGraphPanel;
class TcGraphLoad;
class TProcessAlert;
class TcLifeGuard;

class TfrmData final : public TcFormWindow
{
  Q_OBJECT

public:
  // Pages of the page control, in their order.
  enum TePage { pgGraph, pgScript, pgAlerts, pgErrors };
  // Where LoadSchema reads the instance tree from.
  enum TeSchemaSource { essFile, essReverseEngineering, essTranslation };
  // The text-pane commands of the Edit menu.
  enum TeClipboardAction { ecbUndo, ecbCut, ecbCopy, ecbPaste, ecbSelectAll };
  // The window's actions.
  enum TeAction {
    actEditUndo,
    actEditCut,
    actEditCopy,
    actEditPaste,
    actEditSelectAll,
    actEditFind,
    actEditFindNext,
    actRefresh,
    actExecute,
    actExecuteAll,
    actExport,
    actImport,
    actTranslate,
    actExpand,
    actCollapse,
    actObjectCreate,
    actObjectEdit,
    actObjectDrop,
    actViewContent,
    actTextQuery,
    actGridQuery,
    actGraph2D,
    actGraph3D,
    actContinueDraw,
    actOptions,
    actAlertsCopy,
    ActionCount
  };
  using TcActions = TcActionTable<TeAction, ActionCount>;

  // The delay between a selection change on the Script page and its script.
  static constexpr int ScriptDelay = 300;

  explicit TfrmData(TcFrameServices *mainForm, QWidget *parent = nullptr);
  ~TfrmData() override;

  // Registers the window as the frame's Schema Explorer.
  static void Install();

  // ---- TcForm
  bool InitializeForm(TeFormOpenMode mode, const QString &fileName) override;
  bool CloseForm() override;
  // A schema being loaded (the catalogue read, then shown): the frame's exit
  // asks first, and Stop cancels the reading on the server.
  bool WorkRunning() const override { return m_loading; }
  QString WorkText() const override;
  void StopWork() override;
  bool LoadSQL(const QString &sql, bool noRun) override;
  bool LoadFavorite(TcFavoriteItem *item, bool noRun) override;
  void onPreferenceChange() override;
  void FormActivate() override;
  QList<QMenu *> MergedMenus() const override;
  void FormDeactivate() override;

  // ---- opening and saving
  bool LoadSchema(TeSchemaSource source, const QString &fileName, bool asCache);
  // Stores the graph positions in the instances and writes the schema cache
  // file; only a connected workspace has a cache. False when nothing was
  // written; a failed write puts its message in failure.
  bool SaveCache(QString *failure = nullptr);
  void onSave();
  void onSaveAs();
  void onClose();

  // ---- object tree
  void AddObjectNode(TcData *instance);
  // Selects the node whose data is object, unless it is selected already.
  QTreeWidgetItem *SelectTreeNode(TcObject *object);
  void onExpand();
  void onCollapse();
  void edtSearchChange();
  void btnSearchClick();
  void mnuFavoritesClick();
  void AdjustBusy(int delta);
  void SetState();

  // ---- views
  void ShowSelection();
  void tvObjectsChange();
  void PageControlChange();
  void BuildScriptMenu();
  void onScriptMenuClick(int index);
  // The marked script choice.
  QString GetScriptSelection() const;
  void ShowScript(QTreeWidgetItem *node);
  // Marks the graph to be built again, now when its page is the current one,
  // else when it is shown; compute lays it out anew.
  // treeChanged: the instances or their attributes changed since the load,
  // so a graph document made on the reading worker no longer stands for them.
  void ShowGraph(bool compute, bool treeChanged = true);
  // Builds a graph that ShowGraph asked for; its layout, when it is to be
  // computed, runs in steps from the event loop (LayoutSteps).
  void BuildGraph();
  void LayoutSteps();
  bool GraphLayoutRunning() const { return m_layoutRunning; }
  void SelectGraphNode(TcData *instance);
  void GraphNodeSelected(int code);
  void popGraphPanelContinueDrawClick();
  void GetAlerts();
  // Fills the alert list in steps (TcAlertPage::StartFill); the window is
  // busy until AlertsDisplayed has run.
  void DisplayAlerts();
  void popAlertsCopyClick();
  void onExecute();
  void onExecuteAll();
  // The content export and import wizards (SchemaExplorerWindowContent.cpp).
  void onExportContent();
  void onImportContent();
  void ShowErrors();
  void SetPageControlTabs();
  void actEditFindExecute();
  void onFindNext();
  void ClipboardAction(TeClipboardAction action);

  // ---- object operations (SchemaExplorerOperations.cpp)
  // Both create-type menus from the definition's EDITOR elements.
  void FillCreateMenus();
  void CreateTypeClick(QAction *item);
  void CreateMenuClick(QAction *item);
  // Makes current the create type of the node data's definition or of the
  // nearest definition above it that has one.
  void SelectCreateTypeFor(TcObject *nodeData);
  // The current create type (an EDITOR node); null when none.
  TcMetaData *CurrentCreateType() const;
  void actObjectCreateExecute();
  void actObjectEditExecute();
  void OnDropObject();
  void onRefresh();
  // Rebuilds the definition actions of "Act&ion" and both pop-ups for the
  // selection.
  void onPreparePopup();
  void RemoveActionItems(QMenu *menu);
  void AddActionItem(QMenu *menu, TcMetaData *item, bool marked, bool enabled);
  void popObjectScriptClick(TcMetaData *item);
  // tag: 0 the SQL Console, 1 the Query Builder; fromMenu: the tool
  // button's drop-down chose the default, nothing runs.
  void onDisplayContent(int tag, bool fromMenu);
  void onDisplayOptions();
  void onTranslate();
  // The content mode the tool button runs (0 text, 1 grid).
  int ContentMode() const { return m_contentMode; }

  // ---- state, for the frame and tests
  TcData *InstanceTree() const { return m_instanceTree.get(); }
  const QString &FileName() const { return m_fileName; }
  int BusyCount() const { return m_busyCount; }
  bool Modified() const { return m_modified; }
  void SetModified(bool modified) { m_modified = modified; }
  TeFormOpenMode OpenMode() const { return m_openMode; }
  bool ExportEnabled() const { return m_exportEnabled; }
  bool AlertsRunning() const;

  QTreeWidget *ObjectTree() const { return tvObjects; }
  QLineEdit *SearchEdit() const { return edtSearch; }
  QToolButton *SearchButton() const { return btnSearch; }
  QTabWidget *PageControl() const { return m_pageControl; }
  QsciScintilla *ScriptPane() const { return mmoOutput; }
  TcAlertPage *AlertPage() const { return m_alertPage; }
  TcErrorPage *ErrorPage() const { return m_errorPage; }
  TGraphPanel *Graph() const { return m_graph; }
  QToolBar *ToolBar() const { return m_toolBar; }
  TcFindDialog *FindDialog() const;
  QMenu *ScriptMenu() const { return mnuObjectsScript; }
  QMenu *ScriptPopup() const { return popObjectScript; }
  QMenu *AlertPopup() const { return popAlerts; }
  QMenu *ObjectPopup() const { return popObjects; }
  QMenu *GraphPopup() const { return popGraph; }
  QMenu *GraphPanelPopup() const { return popGraphPanel; }
  QMenu *ToolsMenu() const { return mnuTools; }
  QMenu *FavoritesMenu() const { return mnuFavorites; }
  QMenu *ActionMenu() const { return mnuAction; }
  QAction *Action(TeAction id) const { return m_actions[id]; }
  QTimer &SelectionTimer() { return m_timerGraph; }
  // The data of a tree node: a definition node (category) or an instance.
  static TcObject *NodeData(const QTreeWidgetItem *item);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateControls();
  QAction *NewAction(TeAction id, const QString &caption, const QKeySequence &shortcut = {}, int image = -1);

  TcPreferenceList *Preferences() const;
  // The application hint line of the frame; an empty text clears it.
  void SetHint(const QString &text);
  // Empties the object tree and forgets every node the trees remember;
  // the instances' only with forgetInstances.
  void ClearObjectTree(bool forgetInstances = true);
  // Processes events until the schema reading worker is done; false when
  // the window went away meanwhile.
  bool WaitForSchemaReading(const TcLifeGuard &self);
  // The steps of LoadSchema, one per source: loaded says whether the tree
  // was loaded; false once the window went away.
  bool LoadSchemaFile(TcMetaData *definition, const QString &fileName, bool asCache, const TcLifeGuard &self,
                      bool &loaded);
  bool LoadSchemaByReverseEngineering(TcMetaData *definition, const TcLifeGuard &self, bool &loaded);
  bool LoadSchemaByTranslation(TcMetaData *definition, const TcLifeGuard &self, bool &loaded);
  // Shows a progress text, which processes events: false once the window
  // has gone.
  bool LoadProgress(const TcLifeGuard &self, const QString &text);
  // The instances of a tree read on the worker replace those of the window's
  // tree; a document's root attributes come along.
  void TakeSchema(TcData &tree, bool document);
  // Asks the schema reading for the graph document when the graph is shown.
  void PrepareGraphDocument();
  // After reverse engineering: the reading makes the cache and graph
  // documents of the adopted tree off this thread; the window stays busy
  // until EndDocuments, which waits for them and takes their results.
  void StartDocuments();
  void EndDocuments();
  // Waits for StartDocuments' thread (or StartGraphDocument's, or
  // StartCacheSave's) with events flowing; false when the window went away
  // meanwhile. The caller takes their end.
  bool WaitForDocuments(const TcLifeGuard &self);
  // The graph document of the tree as it is now, made by the reading off
  // this thread (busy until EndDocuments, which takes it); false when the
  // reading is at work.
  bool StartGraphDocument();
  // Adds the message of a cache that could not be written, when one waits.
  void ReportCacheFailure();
  // The icons alerts raised after the prepared document was made.
  QHash<int32_t, int> RaisedGraphIcons(const std::vector<const TcData *> &nodes) const;
  // Rebuilds the object tree from the instance tree; an exception becomes a
  // "Fatal Error" message on the definition. False when the window went
  // away meanwhile.
  bool DisplayDataTree();
  // Adds the nodes of the instance tree's displayable objects in steps,
  // processing events between them; false when the window went away.
  bool AddObjectNodesInSteps(const TcLifeGuard &self);
  void RecordFatalError(const QString &text);
  void SearchTree(bool fromSelection);
  // The focused Script or Errors pane; null when neither has the focus.
  QsciScintilla *FocusedTextPane() const;
  bool DetailPaneFocused() const;
  void UpdateCaret();
  // Status panel 3: the Script pane's caret; with focusedOnly, empty unless
  // the pane has the focus.
  void ShowCaretPosition(bool focusedOnly);
  // The frame's current child window is this one (or there is no frame).
  bool CurrentInFrame() const;
  void ShowGraphPopup(const QPoint &position);
  // Cancels and joins a running alert computation; its alerts are dropped.
  void StopAlerts();
  // The rest of DisplayAlerts once the list holds count items.
  void AlertsDisplayed(int count);
  // Ends an alert list fill under way, which leaves the list empty.
  void CancelAlertFill();
  // The instance nearest to the selected tree node: its own data, or the
  // data of the closest node above it that is an instance.
  TcData *SelectedInstanceOrOwner() const;
  // Empties the instance tree and the object tree; the instances are freed
  // on a thread of their own.
  void ReleaseInstances();
  // As the window closes: the same with the tree's root.
  void ReleaseInstanceTree();
  void ReleaseObjectTreeWidget();
  // Removes the object nodes below the instance's node whose data is no
  // longer in its subtree, then adds nodes for new displayable descendants.
  void ResyncObjectNodes(TcData *instance);
  // Fills the alert list again from the tree (no computation): no item may
  // point at an alert that has gone.
  void RefillAlertList();
  // The frame is closing or freeing its workspaces.
  bool FrameClosing() const;
  // The workspace has a database to read again: a translation or a schema
  // file opened has none, and Refresh would only ask for a login to nothing.
  bool HasDatabase() const;
  bool WriteFile(const QString &fileName);

  // ---- fields
  TcActions m_actions;
  std::unique_ptr<TcData> m_instanceTree;
  QString m_fileName;
  bool m_exportEnabled = false;
  int m_busyCount = 0;
  bool m_modified = false;
  // A graph asked for and not yet built, and whether it is to be laid out.
  // The graph document the reading worker made of the tree it handed over;
  // it stands for the tree until the tree changes (its icons are caught up).
  std::optional<TcGraphDocument> m_preparedGraph;
  bool m_graphPending = false;
  bool m_graphCompute = false;
  // A layout computed after the schema cache was written.
  bool m_positionsUnsaved = false;
  // The graph being built and laid out in steps (LayoutSteps).
  bool m_layoutRunning = false;
  std::unique_ptr<TcGraphLoad> m_graphLoad;
  TeFormOpenMode m_openMode = efmConnect;
  // The last progress text of a load, shown again when the window is
  // activated.
  QString m_progressText;
  // The messages are shown once the alert computation has ended.
  bool m_errorsPending = false;
  // The alert list fills in steps (DisplayAlerts).
  bool m_alertsFilling = false;
  bool m_closing = false;
  // Closing was asked for while the schema was read: the window closes once idle.
  bool m_closeWhenIdle = false;
  bool m_loading = false;     // LoadSchema runs
  bool m_savingCache = false; // CloseForm writes the cache, or waits for the documents first
  bool m_frameClosing = false;
  std::unique_ptr<TProcessAlert> m_alertWorker;
  std::unique_ptr<TcSchemaReading> m_schemaReading;
  // The reading's documents of the tree are being made (StartDocuments).
  bool m_documentsPending = false;
  // A graph document asked of the reading alone (StartGraphDocument), and
  // one that it could not make.
  bool m_graphDocumentAsked = false;
  bool m_graphDocumentFailed = false;
  // A close abandoned the graph document being made.
  bool m_graphAbandoned = false;
  QTimer m_documentsPoll;
  // The wait for the schema reading's end (WaitForSchemaReading), while one
  // runs: the reading's end quits it.
  QEventLoop *m_readingWait = nullptr;
  // Why the schema cache was not written, until it can be said.
  QString m_cacheFailure;
  // The frame window, when the window lives in one; compared, never
  // reached through, in the event filter (it sees the frame's own teardown).
  TfrmMain *m_frame = nullptr;
  QObject *m_frameObject = nullptr;

  // ---- controls
  QLineEdit *edtSearch = nullptr;
  QToolButton *btnSearch = nullptr;
  QTreeWidget *tvObjects = nullptr;
  std::unique_ptr<TcQtTreeView> m_treeView;
  QSplitter *spltrAnalysis = nullptr;
  QTabWidget *m_pageControl = nullptr;
  QWidget *tbsGraph = nullptr;
  QWidget *tbsScripts = nullptr;
  QsciScintilla *mmoOutput = nullptr;
  TcSqlLexer *m_outputLexer = nullptr;
  TcAlertPage *m_alertPage = nullptr;
  TcErrorPage *m_errorPage = nullptr;
  TGraphPanel *m_graph = nullptr;
  QToolBar *m_toolBar = nullptr;
  QPointer<TcFindDialog> m_findDialog;
  QTimer m_timerGraph;

  // ---- menus
  QMenu *mnuEdit = nullptr;
  QMenu *mnuTools = nullptr;
  QMenu *mnuObjects = nullptr;
  QMenu *mnuAction = nullptr;
  QMenu *mnuFavorites = nullptr;
  QMenu *mnuObjectsCreate = nullptr;
  QMenu *mnuGraph = nullptr;
  QMenu *mnuContent = nullptr;
  QMenu *mnuObjectsScript = nullptr;
  QMenu *popObjects = nullptr;
  QMenu *popGraph = nullptr;
  QMenu *popGraphPanel = nullptr;
  QMenu *popAlerts = nullptr;
  QMenu *popObjectScript = nullptr;
  QMenu *popViewContent = nullptr;
  QMenu *popObjectsCreate = nullptr;
  QAction *m_scriptPopupEnd = nullptr;
  QActionGroup *m_scriptGroup = nullptr;
  QActionGroup *m_scriptPopupGroup = nullptr;
  QList<QAction *> m_scriptItems;
  QList<QAction *> m_scriptPopupItems;
  QActionGroup *m_createGroup = nullptr;
  int m_contentMode = 0;
};
