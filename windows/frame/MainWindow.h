#pragma once
// The frame window: the MDI frame every tool window lives in. It owns the
// preference store, the workspace list, the SQL log window and the image
// lists the workspaces borrow; it offers the File, Edit, View, Window and Help
// menus, a tool bar with the workspace chooser and the four tool buttons, and
// a status bar with hint, progress text and status or progress bar. Tool
// windows reach it through TcFrameServices.
#include "foundation/PreferenceLib.h"
#include "ui/ActionTable.h"
#include "ui/FrameServices.h"

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class TcFormSetList;
class TcPreferenceList;
class TfrmSQLLog;
class TcStatusPanel;

class TfrmMain : public QMainWindow, public TcFrameServices
{
  Q_OBJECT

public:
  // Makes the tool window of a kind; the frame puts it into its MDI area.
  using ToolWindowFactory = std::function<TcForm *(TfrmMain &frame)>;

  // The frame's commands.
  enum TeAction {
    actFileConnect,
    actFileNew,
    actFileOpen,
    actFileSave,
    actFileSaveAs,
    actFileClose,
    actFilePreferences,
    actFilePrint,
    actFilePrintSetup,
    actFileExit,
    actEditUndo,
    actEditCut,
    actEditCopy,
    actEditPaste,
    actEditSelectAll,
    actEditRefresh,
    actViewNavigationSQLLog,
    actWindowCascade,
    actWindowTileHorizontal,
    actWindowTileVertical,
    actWindowMinimizeAll,
    actWindowArrangeAll,
    mnuHelpContents,
    mnuHelpSearch,
    mnuHelpHowToUse,
    actHelpAbout,
    actToolSchema,
    actToolConsole,
    actToolGrid,
    actToolSession,
    ActionCount
  };
  using TcActions = TcActionTable<TeAction, ActionCount>;

  // Also the size read when the stored one is no number.
  static constexpr int DesignedWidth = PrefMdiWindowWidth.Default;
  static constexpr int DesignedHeight = PrefMdiWindowHeight.Default;
  // The status text panel's width when its text fits.
  static constexpr int StatusPanelWidth = 50;

  explicit TfrmMain(QWidget *parent = nullptr);
  ~TfrmMain() override;

  // The tool windows this program has; a kind without a factory is refused
  // by the workspace with a message.
  static void SetToolWindowFactory(TeToolKind kind, ToolWindowFactory factory);

  // ---- TcFrameServices
  void StatusText(const QString &text) override;
  void StatusText2(const QString &text) override;
  void SetProgressBar(bool show, int position, int maximum) override;
  void SetMainMenu(TeMainMenuCommand command, bool enabled, TcMenuHandler handler) override;
  void DockToolBar(QToolBar *toolBar) override;
  void ShowToolBar(QToolBar *toolBar) override;
  TcForm *CreateToolWindow(TeToolKind kind) override;

  // The workspace list's change callback.
  void SetFormFocus(TcForm *sender);
  void FillFormSetCombo();
  void UpdateToolActions(TcFormSet *workspace);

  // ---- commands
  void mnuFileConnectClick();
  void mnuFileOpenClick();
  void mnuFilePreferencesClick();
  void mnuHelpAboutClick();
  void actViewNavigationExecute();
  void ButtonClick(TeToolKind kind);
  void cboFormListClick(int index);

  // ---- parts, for the windows and tests
  TcPreferenceList *Preferences() const { return m_preferences.get(); }
  TcFormSetList *FormSetList() const { return m_formSetList.get(); }
  // The frame closes its windows on the way out (File > Exit).
  bool ClosingWindows() const { return m_closingWindows; }
  TfrmSQLLog *SQLLog() const { return m_sqlLog; }
  QMdiArea *MdiArea() const { return m_mdiArea; }
  QToolBar *ControlBar() const { return ToolBar1; }
  QComboBox *FormListCombo() const { return cboFormList; }
  const QList<QPixmap> &ImageList() const { return m_imageList; }
  const QList<QPixmap> &AlertImageList() const { return m_alertImageList; }
  const QList<QPixmap> &HeaderImageList() const { return m_headerImageList; }
  int ProgressPosition() const { return m_progressPosition; }
  int ProgressMaximum() const { return m_progressMaximum; }
  QString PanelText(int panel) const;
  int PanelWidth(int panel) const;
  // Panel 3 as the progress bar draws it.
  QImage PaintProgressPanel(int width, int height) const;
  QAction *Action(TeAction id) const { return m_actions[id]; }
  QAction *ToolAction(TeToolKind kind) const;
  QMenu *EditMenu() const { return mnuEdit; }
  QMenu *WindowMenu() const { return mnuWindow; }
  // The menus of the active tool window that the menu bar shows now.
  QList<QMenu *> MergedMenus() const;
  // The frame's own menus that the menu bar shows now: those the active tool
  // window stands in for are left out.
  QList<QMenu *> ShownFrameMenus() const;

  // Panels 0 and 1 share what the status bar has beyond 200 pixels, at least 200.
  static std::pair<int, int> StatusPanelWidths(int statusBarWidth);
  // Pixels of a progress panel shown in the highlight colour.
  static int ProgressFillWidth(int panelWidth, int position, int maximum);

protected:
  bool event(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  // Keeps the size the user gives a tool window, per kind.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FormCreate();
  void FormShow();
  // Before any window closes: false while a tool window's work runs, after
  // asking the user once whether to stop it; the exit is retried until the
  // stopped work has ended.
  bool StopRunningWork();
  // The tool windows, the last opened first, as the frame closes them.
  QList<TcForm *> ToolWindowsInCloseOrder() const;
  // Asks each tool window that is not at work, the last opened first; false
  // at the first that answers false, or when the frame went meanwhile.
  bool EveryToolWindowAgrees(bool (TcForm::*ask)());
  // Asks every idle tool window what closing it would ask (AskToClose),
  // before any closes; false at the first Cancel.
  bool AskToCloseWindows();
  // Lets every window act on its answer (SettleToClose); false when one
  // failed.
  bool SettleWindows();
  void ForgetCloseAnswers();
  // Closes the tool windows, the last first; false when one refused.
  bool FormClose();
  void FormDestroy();
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusLine();
  void StatusLineResize();
  void SubWindowActivated(QMdiSubWindow *window);
  // A tool window's menu whose caption (access key aside) is that of a frame
  // menu takes that menu's place, shortcuts included, while the window is
  // active; its other menus stand between View and Window.
  void MergeMenus(const QList<QMenu *> &menus);
  QMenu *FrameMenuOfGroup(const QMenu *menu) const;
  void RestoreFrameMenus();
  // Save, Close, Save As or New, by TeMainMenuCommand.
  QAction *CommandAction(int command) const;
  void ResetMainMenuCommands();
  void RunMainMenuCommand(int command);
  void UpdateEditActions();
  void EditCommand(const char *slot);
  void mnuViewClick();
  void FillWindowMenu();
  void UpdateWindowActions();
  void TileWindows(Qt::Orientation orientation);
  void ArrangeMinimized();
  TcFormSet *NewWorkspace();
  // A new tool window's size: the last one the user gave a window of its
  // kind, else most of the frame's area; never more than the area.
  QSize ToolWindowSize(TeToolKind kind, const QMdiSubWindow *window) const;
  TcFormSet *ChosenWorkspace() const;
  QIcon Image(int index) const;

  TcActions m_actions;
  std::unique_ptr<TcPreferenceList> m_preferences;
  int m_progressPosition = -1;
  int m_progressMaximum = -1;
  std::unique_ptr<TcFormSetList> m_formSetList;
  TfrmSQLLog *m_sqlLog = nullptr;
  QList<QPixmap> m_imageList;
  QList<QPixmap> m_alertImageList;
  QList<QPixmap> m_headerImageList;

  QMdiArea *m_mdiArea = nullptr;
  QToolBar *ToolBar1 = nullptr;
  QComboBox *cboFormList = nullptr;
  std::array<TcStatusPanel *, 4> m_panels{};
  // The child window activated last, told when another one takes its place.
  QPointer<QMdiSubWindow> m_activeChild;
  QMenu *mnuFile = nullptr;
  QMenu *mnuEdit = nullptr;
  QMenu *mnuView = nullptr;
  QMenu *mnuWindow = nullptr;
  QMenu *mnuHelp = nullptr;
  QList<QPointer<QMenu>> m_mergedMenus;
  QList<QPointer<QAction>> m_mergedActions;
  // File, Edit, View, Window and Help, in menu-bar order.
  QList<QMenu *> m_frameMenus;
  // A re-pointed command: its handler and the child window that was current
  // when it was set; the handler never runs once that window has gone.
  struct TcCommandTarget
  {
    TcMenuHandler Handler;
    QPointer<QMdiSubWindow> Window;
    bool FromWindow = false;
  };
  std::array<TcCommandTarget, 4> m_commandTargets{};
  QList<QPointer<QToolBar>> m_toolBars;
  bool m_shown = false;
  bool m_destroyed = false;
  // The size and maximised state the user last chose for each tool kind,
  // kept in the preferences from one run to the next.
  std::array<QSize, ToolKindCount> m_toolWindowSizes{};
  std::array<std::optional<bool>, ToolKindCount> m_toolWindowMaximized{};
  // The frame closes its windows: what that does to them is no choice.
  bool m_closingWindows = false;
  static constexpr const char *ToolKindProperty = "tabulexToolKind";
  // The user chose to stop running work and exit.
  bool m_exitPending = false;
  static constexpr int ExitRetryMs = 100;
};
