#pragma once
// The Schema Explorer's two small modal dialogs.
//
// TfrmDataPreference ("Schema Explorer Preferences"): which object types the
// dependency graph shows, kept per database product in the registry, and
// which script sections the generated scripts contain, kept in the
// workspace's definition for as long as the workspace lives. The definition
// is the caller's; the dialog frees itself when it closes.
//
// TfrmDataTranslate ("Schema Translation"): the definition document of the
// product a schema is translated into. Choosing one makes it the definition
// file of the workspace given, which the caller creates and keeps or frees.
#include <QDialog>
#include <QList>

class QComboBox;
class QListWidget;
class QPushButton;
class QTabWidget;
class TcFormSet;
class TcMetaData;
class TcObject;

class TfrmDataPreference final : public QDialog
{
  Q_OBJECT

public:
  explicit TfrmDataPreference(QWidget *parent = nullptr);
  ~TfrmDataPreference() override;

  void SetMetaData(TcMetaData *definition) { m_metaData = definition; }
  TcMetaData *MetaData() const { return m_metaData; }

  void FillLists();
  void btnOKClick();

  QTabWidget *Pages() const { return m_pages; }
  QListWidget *ObjectTypes() const { return lstCheckBoxes; }
  QListWidget *Sections() const { return lstSections; }
  QPushButton *OKButton() const { return btnOK; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  TcMetaData *m_metaData = nullptr;
  QList<TcMetaData *> m_types;
  QList<TcObject *> m_sections;
  QTabWidget *m_pages = nullptr;
  QListWidget *lstCheckBoxes = nullptr;
  QListWidget *lstSections = nullptr;
  QPushButton *btnOK = nullptr;
};

class TfrmDataTranslate final : public QDialog
{
  Q_OBJECT

public:
  explicit TfrmDataTranslate(QWidget *parent = nullptr);
  ~TfrmDataTranslate() override;

  void SetFormSet(TcFormSet *workspace) { m_formSet = workspace; }

  void cboXMLClick(int index);
  void SetButtonState();

  QComboBox *DatabaseTypes() const { return cboXML; }
  QPushButton *TranslateButton() const { return btnTranslate; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void FillDatabaseTypes();

  TcFormSet *m_formSet = nullptr;
  QComboBox *cboXML = nullptr;
  QPushButton *btnTranslate = nullptr;
  class QLabel *m_headerImage = nullptr;
};
