#pragma once
// "Database Connections": the user picks a connection profile and connects a
// workspace's connection with it, or adds, edits and deletes profiles. Adding
// and editing go through the connection wizard hook; the login dialog runs
// before connecting when the profile asks for it.
#include <QDialog>
#include <QList>
#include <QPixmap>

#include <functional>

class QAction;
class QActionGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListView;
class QMenu;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;
class QVBoxLayout;
class TcConnection;
class TcPreference;
class TcPreferenceList;

class TfrmConnection final : public QDialog
{
public:
  // Edits the profile in the connection wizard, in wizard or manual mode; it
  // changes the profile only when the user accepts, and answers whether he did.
  using WizardHook =
      std::function<bool(QWidget *parent, TcPreference &profile, TcConnection *connection, bool wizardMode)>;

  enum TeViewStyle : int { evsLargeIcons, evsSmallIcons, evsList, evsDetails };
  enum TeColumn : int { colName, colDefinition, colConnection, colXML, ColumnCount };

  explicit TfrmConnection(QWidget *parent = nullptr);
  ~TfrmConnection() override;

  // The connection this dialog connects; not owned.
  TcConnection *Connection() const { return m_connection; }
  void SetConnection(TcConnection *connection) { m_connection = connection; }
  // The store holding the profiles; without one the list is empty. Not owned.
  TcPreferenceList *Preferences() const { return m_preferences; }
  void SetPreferences(TcPreferenceList *preferences) { m_preferences = preferences; }
  // The workspace's tool images, for the profiles' start tools. Not owned.
  void SetImages(const QList<QPixmap> *images);

  void FillList(TcPreference *select);
  TcPreference *SelectedProfile() const;
  void SelectProfile(TcPreference *profile);
  void SetButtonState();

  void lstConnectionsClick();
  void btnConnectClick();
  // A driver's failure to connect, led by what the profile's file parameters
  // show (a database file in a folder that does not exist).
  QString ConnectFailureText(const QString &failure) const;
  void actAddClick();
  void actEditClick();
  void actDeleteClick();
  void popListClick(int viewStyle);
  void popListPopup();
  void lvConnectionsColumnClick(int column);
  // Negative: item1 sorts first.
  int CompareItems(int row1, int row2, int column) const;

  int ViewStyle() const { return m_viewStyle; }
  QStandardItemModel *Model() const { return m_model; }
  QTreeView *DetailsView() const { return m_details; }
  QListView *IconView() const { return m_icons; }
  QPushButton *ConnectButton() const { return m_btnConnect; }
  QPushButton *EditButton() const { return m_btnEdit; }
  QPushButton *DeleteButton() const { return m_btnDelete; }
  QCheckBox *UseWizardBox() const { return m_btnUseWizard; }
  QMenu *PopupMenu() const { return m_popList; }
  // The profile names as listed, from the top.
  QStringList ListedNames() const;

  // The "Database Connections" dialog on the connection; installed as
  // TcConnection's profile selection.
  static bool SelectProfileFor(TcConnection &connection);
  // Without an installed wizard, adding and editing are never accepted.
  static void SetWizardHook(WizardHook hook);

  // Stores the window's size, view style and wizard choice, however it closes.
  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void BuildHeader(QVBoxLayout *layout);
  // Returns the row that holds the list, for the buttons beside it.
  QHBoxLayout *BuildList(QVBoxLayout *layout);
  void BuildButtons(QVBoxLayout *layout, QHBoxLayout *middle);
  void FormShow();
  void ApplyViewStyle();
  void ArrangeIcons();
  QIcon ProfileIcon(const TcPreference *profile, bool large) const;
  void SaveStore();
  void SelectRow(int row);
  int RowOf(const TcPreference *profile) const;
  TcPreference *ProfileAt(int row) const;
  bool RunWizard(TcPreference &profile);

  TcConnection *m_connection = nullptr;
  TcPreferenceList *m_preferences = nullptr;
  const QList<QPixmap> *m_images = nullptr;
  int m_viewStyle = evsLargeIcons;
  QList<int> m_columnTags;
  bool m_filling = false;
  bool m_shown = false;

  QLabel *m_headerImage = nullptr;
  QStandardItemModel *m_model = nullptr;
  QStackedWidget *m_views = nullptr;
  QListView *m_icons = nullptr;
  QTreeView *m_details = nullptr;
  QPushButton *m_btnConnect = nullptr;
  QPushButton *m_btnAdd = nullptr;
  QPushButton *m_btnEdit = nullptr;
  QPushButton *m_btnDelete = nullptr;
  QPushButton *m_btnHelp = nullptr;
  QPushButton *m_btnClose = nullptr;
  QCheckBox *m_btnUseWizard = nullptr;
  QMenu *m_popList = nullptr;
  QActionGroup *m_viewGroup = nullptr;
  QList<QAction *> m_viewActions;
};

// The white header the connection dialogs open with: an image, a bold title
// and a text, over a sunken line; added to the dialog's layout.
struct TsDialogHeader
{
  QLabel *Image = nullptr;
  QLabel *Text = nullptr;
};
TsDialogHeader AddDialogHeader(QDialog *dialog, QVBoxLayout *layout, const QString &title,
                               const QString &text);

// Installs the Database Connections dialog and the login dialog as
// TcConnection's hooks, and the connection wizard behind Add and Edit; the
// frame calls it once.
void InstallConnectionDialogs();
