#pragma once
// The content import wizard ("Import Content") and its object dialog ("Data
// Import Object Properties"): the user picks an export file and the import
// options, chooses the objects, reviews their creation scripts, and the
// wizard imports them into the explored database (engine/instances/
// ContentImport.h), showing per object the rows inserted and the failures,
// and writes the import log. Existing objects are dropped only when the user
// ticked "Recreate Object" for them, and the question before the import
// names them.
#include "engine/instances/ContentImport.h"
#include "windows/content/ContentWizard.h"

#include <QDateTime>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TcConnection;
class TcData;
class TcMetaData;

class TfrmDataImportEdit final : public QDialog
{
public:
  explicit TfrmDataImportEdit(TcImport *item, QWidget *parent = nullptr);

  void btnOKClick();
  void btnCreateObjectClick();

  QLineEdit *ObjectName() const { return m_name; }
  QPlainTextEdit *Script() const { return m_script; }
  QCheckBox *CreateObject() const { return btnCreateObject; }
  QPushButton *OkButton() const { return m_ok; }

private:
  TcImport *Item;
  QLineEdit *m_name;
  QLabel *m_scriptLabel;
  QPlainTextEdit *m_script;
  // The script as the editor gave it back before any change.
  QString m_loadedScript;
  QCheckBox *btnCreateObject;
  QPushButton *m_ok;
};

class TfrmDataImport final : public TcContentWizard
{
public:
  explicit TfrmDataImport(QWidget *parent = nullptr);

  // A copy of the definition becomes the wizard's own.
  void SetMetaData(const TcMetaData *definition) { m_import.SetMetaData(definition); }
  void SetConnection(TcConnection *connection) { m_import.SetConnection(connection); }
  void SetTargetData(TcData *data) { m_import.SetTargetData(data); }
  TcContentImport &Importer() { return m_import; }
  const QString &LogFileName() const { return m_logFileName; }

  void GoToPage(int index);
  int CurrentPage() const;
  void btnNextClick();
  void btnPreviousClick();
  void SetState();
  bool CanProceed() const;
  void btnFileNameClick();
  bool ReadExportFile(const QString &fileName);
  void btnStep3EditClick();
  void ImportProcess();

  QLineEdit *FileNameEdit() const { return edtFileName; }
  QLineEdit *CommitPointEdit() const { return edtCommitPoint; }
  QCheckBox *CreateObjectsBox() const { return btnCreateObjects; }
  TcObjectChooser *Chooser() const { return m_chooser; }
  QTreeWidget *ObjectList() const { return lvObjects; }
  QPushButton *EditButton() const { return m_edit; }
  QTreeWidget *ImportedList() const { return lvImported; }
  QProgressBar *Progress() const { return barProgress; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void tbsObjectsShow();
  void tbsRenameShow();
  void ShowCreateImage(QTreeWidgetItem *line, const TcImport *item);

  TcContentImport m_import;
  QString m_logFileName;
  QString m_readFileName; // the file whose objects the import holds
  QLineEdit *edtFileName;
  QLineEdit *edtCommitPoint;
  QSpinBox *udCommitPoint;
  QCheckBox *btnCreateObjects;
  TcObjectChooser *m_chooser;
  QTreeWidget *lvObjects;
  QPushButton *m_edit;
  QLabel *lblObjectInProgress;
  QProgressBar *barProgress;
  QTreeWidget *lvImported;
  bool m_shown = false;
  bool m_imported = false;
};
