#pragma once
// The connection wizard adds or edits one connection profile. In wizard mode
// Step 1 asks for the name, the database type (which picks the definition
// document) and the start tool, and Step 2 shows the SETUP parameters of the
// definition's LOGON feature, from which the connection-parameter builder
// makes the connection string. In manual mode one page asks for name,
// database type, start tool and login prompt, and the connection string is
// edited in the connection-string dialog. Both modes test the connection.
//
// The wizard edits a copy of the caller's profile (WorkProfile) and copies it
// back only when the user finishes; a name that another profile has, a
// missing definition document and a driver this machine lacks keep the
// wizard open with a message. Cancel leaves the caller's profile untouched.
// The Database Connections dialog opens it from Add and Edit through
// TfrmConnection's wizard hook.
#include "engine/running/TestConnection.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TcCollection;
class TcConnection;
class TcConnectionBuilder;
class TcMetaData;
class TcParameterControl;
class TcPreference;
class TParameterButton;
class TParameterCheckBox;
class TParameterComboBox;
class TParameterEdit;
class TParameterLabel;
class TParameterMemo;
class TParameterPage;

class TfrmConnectionWizard final : public QDialog
{
public:
  enum TePage : int { pgStep1, pgStep2, pgManual, PageCount };

  explicit TfrmConnectionWizard(QWidget *parent = nullptr);
  ~TfrmConnectionWizard() override;

  TcMetaData &Definition() const { return *m_definition; }
  const TcPreference &WorkProfile() const { return *m_work; }
  TcPreference *TargetProfile() const { return m_target; }
  TcConnectionBuilder &Builder() const { return *m_builder; }
  // Gives the definition documents and the workspace's pictures; not owned.
  TcConnection *Connection() const { return m_connection; }
  void SetConnection(TcConnection *connection) { m_connection = connection; }
  bool WizardMode() const { return m_wizardMode; }
  void SetWizardMode(bool wizardMode) { m_wizardMode = wizardMode; }
  bool DefinitionChanged() const { return m_definitionChanged; }

  // The caller's profile; the wizard works on a copy of it.
  void SetProfile(TcPreference *profile);

  // The fixed fields' and the parameter controls' change handler.
  void OnFieldExit(TcParameterControl *sender);
  void SetState();
  void btnNextClick();
  void btnPreviousClick();
  // Builds Step 2 when the definition changed; false when it cannot be read.
  bool tsParametersShow();
  void btnTestConnectionClick();
  void btnConnectionString2Click();
  void SetDefinitionPath(const QString &path);
  QString GetDefinitionPath() const;
  bool IsPageValid() const;
  void SetHeader(int page);

  int PageIndex() const;
  QString HeaderText() const;
  QPushButton *PreviousButton() const { return m_btnPrevious; }
  QPushButton *NextButton() const { return m_btnNext; }
  QPushButton *CancelButton() const { return m_btnCancel; }
  QPushButton *HelpButton() const { return m_btnHelp; }
  // Names the required fields still empty; hidden when there are none.
  QLabel *MissingLabel() const { return m_lblMissing; }
  // The two test buttons: Step 2's and Manual Setup's.
  QPushButton *TestButton(int page) const { return page == pgManual ? m_btnTestManual : m_btnTestStep2; }
  TParameterEdit *NameEdit(int page) const { return page == pgManual ? m_edtNameManual : m_edtName; }
  TParameterComboBox *TypeList(int page) const { return page == pgManual ? m_cboTypeManual : m_cboType; }
  TParameterComboBox *ToolList(int page) const { return page == pgManual ? m_cboToolManual : m_cboTool; }
  TParameterCheckBox *LoginPromptBox() const { return m_chkLoginPrompt; }
  TParameterButton *ConnectionStringButton() const { return m_btnConnectionString; }
  TParameterMemo *ConnectionStringMemo() const { return m_mmoConnectionString; }
  QWidget *Page(int page) const;

  // Installed as TfrmConnection's wizard hook.
  static bool EditProfile(QWidget *parent, TcPreference &profile, TcConnection *connection, bool wizardMode);

protected:
  void showEvent(QShowEvent *event) override;

private:
  void BuildHeader(QVBoxLayout *layout);
  void BuildPages(QVBoxLayout *layout);
  void BuildButtons(QVBoxLayout *layout);
  void FormShow();
  void FillTypeLists();
  void PlaceStep1();
  void PlaceManual();
  void ShowConnectionString();
  TcCollection *DefinitionList();
  // A clear message and false for a name that is empty or another
  // profile's, or a definition document that is gone.
  bool CheckProfile();
  // The caption of a required file or folder left empty on Step 2.
  QString EmptyRequiredChooser() const;
  // The captions of the shown page's required fields still empty.
  QStringList MissingFields() const;
  // Bold captions and a tool tip on the page's required fields.
  void MarkRequired(int page);
  // Tab runs from the page's fields, top to bottom, to the buttons; with
  // focusFirst the first enabled field takes the focus.
  void ArrangeFocus(int page, bool focusFirst);
  void Finish();
  void ShowPage(int page);
  // What the profile's definition adds to Test Connection; read from the
  // file in manual mode, where Step 2 never loaded it.
  TsConnectionTest ConnectionTest() const;

  std::unique_ptr<TcMetaData> m_definition;
  std::unique_ptr<TcPreference> m_work;
  TcPreference *m_target = nullptr;
  std::unique_ptr<TcConnectionBuilder> m_builder;
  TcConnection *m_connection = nullptr;
  // The definition list when no connection gives one.
  std::unique_ptr<TcCollection> m_ownList;
  bool m_wizardMode = true;
  bool m_definitionChanged = true;
  // The definition file the profile had when the wizard opened.
  QString m_originalDefinition;
  bool m_step2Built = false;
  bool m_shown = false;

  QLabel *m_headerImage = nullptr;
  QLabel *m_headerText = nullptr;
  QStackedWidget *m_pages = nullptr;
  std::unique_ptr<TParameterPage> m_hosts[PageCount];
  QPushButton *m_btnPrevious = nullptr;
  QPushButton *m_btnNext = nullptr;
  QPushButton *m_btnCancel = nullptr;
  QPushButton *m_btnHelp = nullptr;
  QLabel *m_lblMissing = nullptr;

  TParameterLabel *m_lblNameDescription = nullptr;
  TParameterLabel *m_lblTypeDescription = nullptr;
  TParameterLabel *m_lblToolDescription = nullptr;
  TParameterLabel *m_lblName = nullptr;
  TParameterLabel *m_lblType = nullptr;
  TParameterLabel *m_lblTool = nullptr;
  TParameterEdit *m_edtName = nullptr;
  TParameterComboBox *m_cboType = nullptr;
  TParameterComboBox *m_cboTool = nullptr;
  QPushButton *m_btnTestStep2 = nullptr;

  TParameterLabel *m_lblNameManual = nullptr;
  TParameterLabel *m_lblTypeManual = nullptr;
  TParameterLabel *m_lblToolManual = nullptr;
  TParameterLabel *m_lblLoginPrompt = nullptr;
  TParameterLabel *m_lblConnectionString = nullptr;
  TParameterEdit *m_edtNameManual = nullptr;
  TParameterComboBox *m_cboTypeManual = nullptr;
  TParameterComboBox *m_cboToolManual = nullptr;
  TParameterCheckBox *m_chkLoginPrompt = nullptr;
  TParameterButton *m_btnConnectionString = nullptr;
  QPushButton *m_btnTestManual = nullptr;
  TParameterMemo *m_mmoConnectionString = nullptr;
};
