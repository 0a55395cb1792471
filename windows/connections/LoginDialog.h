#pragma once
// The login dialog: before a connection opens it asks for the product's LOGON
// parameters (built from the definition), the tool to open first and whether
// to refresh the schema cache.
//
// The dialog edits a working copy of the profile. OK puts the connection
// string made from it into the connection and takes the values back into the
// profile, a typed password only where the profile already stores one; Cancel
// leaves profile and connection as they were. A connection string typed by
// hand stays as typed: the login sets only its own fields in it. A profile
// that is blank (the temporary one of a reconnect) starts from the stored
// profile of the connection's name, so the values the login page does not
// show are kept.
#include <QDialog>

#include <memory>

class QCheckBox;
class QPushButton;
class TcConnection;
class TcConnectionBuilder;
class TcMetaData;
class TcPreference;
class TParameterBevel;
class TParameterCheckBox;
class TParameterComboBox;
class TParameterLabel;
class TParameterPage;

class TfrmConnectionLogin final : public QDialog
{
public:
  explicit TfrmConnectionLogin(TcConnection &connection, QWidget *parent = nullptr);
  ~TfrmConnectionLogin() override;

  TcConnection &Connection() const { return m_connection; }
  // The profile that receives the values when the user accepts; not owned.
  TcPreference *Profile() const { return m_profile; }
  void SetProfile(TcPreference *profile);
  // The copy the controls edit.
  const TcPreference &WorkProfile() const { return *m_work; }
  TcConnectionBuilder &Builder() const { return *m_builder; }

  // OK follows the completeness of the parameters.
  void SetState();
  void btnOKClick();

  QWidget *ParameterPage() const { return m_page; }
  QPushButton *OKButton() const { return m_btnOK; }
  QPushButton *CancelButton() const { return m_btnCancel; }
  TParameterComboBox *ToolComboBox() const { return m_cboTools; }
  TParameterCheckBox *RefreshBox() const { return m_chkRefresh; }

  // Installed as TcConnection's login.
  static bool LoginFor(TcConnection &connection, TcPreference &profile);

protected:
  void showEvent(QShowEvent *event) override;

private:
  void FormShow();
  // The designed caption width is for a smaller font than most desktops use:
  // the captions' column widens to the longest caption, the controls move along.
  void FitCaptions();
  TcMetaData *Definition();
  TcPreference *StoredProfile() const;

  TcConnection &m_connection;
  TcPreference *m_profile = nullptr;
  // Where the values came from: the profile, or for a blank one the stored
  // profile; its store decides the refresh box.
  TcPreference *m_valuesFrom = nullptr;
  std::unique_ptr<TcPreference> m_work;
  std::unique_ptr<TcConnectionBuilder> m_builder;
  // The definition read for a connection without a workspace.
  std::unique_ptr<TcMetaData> m_ownDefinition;
  bool m_shown = false;

  QWidget *m_page = nullptr;
  std::unique_ptr<TParameterPage> m_host;
  TParameterLabel *m_lblForm = nullptr;
  TParameterBevel *m_bevel = nullptr;
  TParameterComboBox *m_cboTools = nullptr;
  TParameterCheckBox *m_chkRefresh = nullptr;
  TParameterLabel *m_lblCaching = nullptr;
  QPushButton *m_btnOK = nullptr;
  QPushButton *m_btnCancel = nullptr;
};
