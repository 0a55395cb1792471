#pragma once
// A workspace (TcFormSet): one connection, or one schema file opened from
// disk, with the definition read for it, the schema cache, its log, its saved
// queries, its SQL highlighting and its open tool windows, one list per tool
// kind. It dies with its last tool window. The workspace list
// (TcFormSetList) is the frame's: it owns the workspaces, holds the SQL log
// window and reports every change through OnChange.
//
// Tool windows come from the frame (TcFrameServices::CreateToolWindow), so the
// protocol needs no widgets. Calls that may process events (the frame's status
// texts, a window's initialisation) can close windows and free the workspace
// meanwhile: while one of the workspace's own operations runs, the release of
// an emptied workspace waits until the event loop is back.
#include "foundation/ObjectLib.h"
#include "ui/Form.h"

#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class TcConnection;
class TcFavorite;
class TcMetaData;
class TcPreferenceList;
class TcSchema;
class TcStatement;
class TcStatementList;
class TExtendedSQLHighlighter;
class TcSqlLexer;
class QsciScintilla;
class QIcon;
class TcFormSetList;

class TcFormSet final : public TcObject
{
public:
  explicit TcFormSet(TcBag *owner = nullptr);
  // Closes and frees the windows first, then the connection, the definition,
  // the schema cache, the log, the saved queries and the highlighter.
  ~TcFormSet() override;

  TC_DECLARE_CREATE(TcFormSet)
  // True when none of the window lists holds a window.
  bool GetIsEmpty() const override;
  // Also empties the definition, so the next tool reads the profile's one.
  void Clear() override;
  // The workspace title.
  QString GetText() const override;

  TcFormList *GetFormList(TeToolKind kind) const;
  TcForm *GetFirstForm(TeToolKind kind) const;
  bool OpenForm(TeToolKind kind, TcFrameServices *owner, TeFormOpenMode mode, const QString &fileName);
  // The close event of every tool window of the workspace.
  void FormClose(TcForm *sender, TeCloseAction &action);
  // Asks every window to close; true when none refused.
  bool CloseForms();
  bool EnsureConnected(bool connect);
  bool OpenTool(TeToolKind kind);
  void ShowTool(TeToolKind kind);
  // Shows the window and makes it the active one, with its menus and tool
  // bar: what going to an open tool window does.
  static void GoToForm(TcForm *form);
  TcForm *ShowSQLInTool(TeToolKind kind, const QString &sql, TeOutputMode outputMode, bool noRun);
  // As ShowSQLInTool for a script the program generated (TcForm::LoadScript).
  TcForm *ShowScriptInTool(TeToolKind kind, const QString &script, TeOutputMode outputMode, bool noRun);
  bool SupportsKind(int kind) const;
  bool IsFeatureEnabled(int feature) const;
  TcMetaData *GetMetaData();
  // How the product's SQL quotes and comments (TcMetaData::SqlSyntax): every
  // script of the workspace is split this way.
  TcSqlSyntax SqlSyntax();
  // The schema cache, read on first use, and read again once the connection
  // is back when it broke during the last reading.
  TcSchema *GetSchema();
  // Frees the schema cache and reads it again; the workspace's windows let go
  // of it first and bind again after (TcForm::onSchemaReload).
  void ReloadSchema();
  void SetDefinitionFile(const QString &fileName);
  // Index into the header pictures; false (nothing copied) outside them.
  bool GetHeaderImage(QPixmap &image, int index) const;

  // ---- Tools menu (the menu belongs to a tool window)
  using ToolMenuHandler = void (TcFormSet::*)(QAction *sender);
  // What an item the workspace made stands for; items without one are the
  // window's own and stay.
  struct MenuTag
  {
    int KindTag = 0;             // tool items: kind + 1
    TcForm *Form = nullptr;      // console items
    TcMetaData *Query = nullptr; // stored-query items: the FEATURE node
  };
  static bool HasMenuTag(const QAction *action);
  static MenuTag GetMenuTag(const QAction *action);
  QAction *AddToolMenuItem(QMenu *parent, TeToolKind kind, const MenuTag &tag, bool enabled, bool insertFirst,
                           bool isSubmenu, ToolMenuHandler handler, const QString &caption, int imageIndex,
                           QChar shortcutChar);
  // Removes the items the workspace made, from the last one up to position 1
  // (keepFirst) or 0.
  void RemoveToolMenuItems(QMenu *menu, bool keepFirst = true);
  void BuildToolsMenu(QMenu *toolsMenu);
  void RefreshConsoleMenu(QMenu *toolsMenu);
  void RunStoredQuery(QAction *sender);
  void ToolMenuClick(QAction *sender);
  void ShowFormMenuClick(QAction *sender);
  // Alt + the kind's digit, pressed anywhere in a tool window of the
  // workspace: what the Tools menu item with that shortcut does.
  void RunToolShortcut(TeToolKind kind);

  // ---- SQL editors
  TExtendedSQLHighlighter *Highlighter() const { return m_highlighter.get(); }
  void LoadHighlighting();
  // The editor's own lexer over this workspace's highlighting, and the fixed
  // editor set-up.
  TcSqlLexer *SetupSQLEditor(QsciScintilla *editor);

  // ---- log
  int AddLogEntry(const QString &text, quint8 status, double elapsedDays);
  void ShowLogEntry(int index);
  // The SQL log sends an entry back: runs it (or only pastes it) in this
  // workspace's console, and only when the entry is one of this workspace's
  // statements (status not 0).
  TcForm *SendLogEntry(TcStatement *entry, bool noRun);
  // The saved queries (one list for the whole program) and their menu: a
  // chosen favorite opens in this workspace's console or Query Builder.
  TcFavorite *Favorites() const;
  void FillFavoritesMenu(QMenu *menu);
  void OpenFavorite(int favoriteIndex);
  void ApplyPreferences();

  // ---- fields
  TcConnection *Connection() const { return m_connection.get(); }
  TcMetaData *MetaData() const { return m_metaData.get(); }
  TcSchema *Schema() const { return m_schema.get(); }
  TcStatementList *LogEntries() const { return m_logEntries.get(); }
  const QString &FileName() const { return m_fileName; }
  void SetFileName(const QString &fileName) { m_fileName = fileName; }
  TcObject *TranslateSource() const { return m_translateSource; }
  void SetTranslateSource(TcObject *source) { m_translateSource = source; }
  // A translated schema's workspace has no connection: it is titled by the
  // workspace it was translated from and its own product.
  void SetSourceTitle(const QString &title) { m_sourceTitle = title; }
  TeToolKind CurrentKind() const { return m_currentKind; }
  void SetCurrentKind(TeToolKind kind) { m_currentKind = kind; }
  TcSqlLogView *SQLLog() const { return m_sqlLog; }
  void SetSQLLog(TcSqlLogView *log) { m_sqlLog = log; }
  TcFrameServices *LastOwner() const { return m_lastOwner; }
  const QString &LastFileName() const { return m_lastFileName; }
  const QList<QPixmap> *ImageList() const { return m_imageList; }
  void SetImageList(const QList<QPixmap> *images) { m_imageList = images; }
  const QList<QPixmap> *HeaderImageList() const { return m_headerImageList; }
  void SetHeaderImageList(const QList<QPixmap> *images) { m_headerImageList = images; }
  const QList<QPixmap> *AlertImageList() const { return m_alertImageList; }
  void SetAlertImageList(const QList<QPixmap> *images) { m_alertImageList = images; }
  TcPreferenceList *Preferences() const { return m_preferences; }
  void SetPreferences(TcPreferenceList *preferences) { m_preferences = preferences; }
  TcLifeGuard LifeGuard() const { return m_life.Guard(); }

private:
  friend class TcForm;
  class BusyScope;

  // A window freed without its close protocol.
  void FormDestroyed(TcForm *form);
  // The last window has gone: empty the log and leave the list (which frees
  // this workspace), now or, while an operation of the workspace runs, once
  // the event loop is back.
  void ReleaseWhenEmpty();
  void ScheduleRelease();
  TcFormSetList *OwnerList() const;
  QIcon ToolIcon(int imageIndex) const;
  // The kind's first window, opened when there is none, shown, loaded and
  // activated; none when it went away meanwhile.
  TcForm *ShowInTool(TeToolKind kind, TeOutputMode outputMode,
                     const std::function<void(TcForm *window)> &load);

  std::unique_ptr<TcConnection> m_connection;
  std::unique_ptr<TcMetaData> m_metaData;
  std::unique_ptr<TcSchema> m_schema;
  std::array<std::unique_ptr<TcFormList>, ToolKindCount> m_formLists;
  QString m_fileName;
  TcObject *m_translateSource = nullptr;
  QString m_sourceTitle;
  TeToolKind m_currentKind = etlSchemaExplorer;
  std::unique_ptr<TcStatementList> m_logEntries;
  TcSqlLogView *m_sqlLog = nullptr;
  TcFrameServices *m_lastOwner = nullptr;
  QString m_lastFileName;
  const QList<QPixmap> *m_imageList = nullptr;
  TcPreferenceList *m_preferences = nullptr;
  std::unique_ptr<TExtendedSQLHighlighter> m_highlighter;
  const QList<QPixmap> *m_headerImageList = nullptr;
  const QList<QPixmap> *m_alertImageList = nullptr;

  int m_busy = 0;
  bool m_releasePending = false;
  bool m_destroying = false;
  QList<TcForm *> m_closedWhileDestroying;
  TcLifeToken m_life;
};

Q_DECLARE_METATYPE(TcFormSet::MenuTag)

// The frame's workspaces. OnChange gets the activated tool window, or null
// when a workspace joined or left the list.
class TcFormSetList final : public TcObject
{
public:
  using ChangeHandler = std::function<void(TcForm *activated)>;

  explicit TcFormSetList(TcBag *owner = nullptr);
  TC_DECLARE_CREATE(TcFormSetList)

  int Add(TcBag *item) override;
  int Delete(int index) override;
  int Remove(TcBag *item) override;

  void FormActivated(TcForm *form);
  void ApplyPreferences();
  // Asks every tool window of every workspace to close, the last workspace
  // first; true when none refused. The frame closes only then.
  bool CloseForms();

  TcFormSet *FormSet(int index) const { return ItemAs<TcFormSet>(index); }
  TcSqlLogView *SQLLog() const { return m_sqlLog; }
  void SetSQLLog(TcSqlLogView *log) { m_sqlLog = log; }
  const ChangeHandler &OnChange() const { return m_onChange; }
  void SetOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }
  TcLifeGuard LifeGuard() const { return m_life.Guard(); }

private:
  void NotifyChange(TcForm *form);

  TcSqlLogView *m_sqlLog = nullptr;
  ChangeHandler m_onChange;
  TcLifeToken m_life;
};

// The title of a workspace: "[key]" parts of the template replaced by the
// connection string's values, each once, left to right; a substituted value
// is never scanned again, and a "[" without a later "]" stays as it is.
// Password keys are never substituted: titles are shown and logged.
QString WorkspaceTitle(const QString &connectionString, const QString &titleTemplate);
// The template when the definition has no CAPTION, for ODBC strings:
// "[UID]@[Database]", else "[UID]@[Server]", else "[UID]@[DSN]".
QString DefaultTitleTemplate(const QString &connectionString);
