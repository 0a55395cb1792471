#pragma once
// The content export wizard ("Export Content"): the user picks objects of
// the explored database whose definitions can read their rows, names a file,
// and the wizard writes the export file (engine/instances/ContentExport.h),
// showing per object the rows written and any failure. Cancel stops the
// export between batches of rows and leaves no file.
#include "windows/content/ContentWizard.h"

#include <QList>

class QLabel;
class QLineEdit;
class QProgressBar;
class QTreeWidget;
class TcConnection;
class TcData;
class TcMetaData;

class TfrmDataExport final : public TcContentWizard
{
public:
  explicit TfrmDataExport(QWidget *parent = nullptr);

  // Set before the window is shown; none is owned.
  TcData *Data = nullptr;
  TcMetaData *MetaData = nullptr;
  TcConnection *Connection = nullptr;

  void FillObjectPool();
  void ShowPage(int index);
  int CurrentPage() const;
  void btnNextClick();
  void btnPreviousClick();
  void SetState();
  void btnFileNameClick();
  void ExportProcess();

  TcObjectChooser *Chooser() const { return m_chooser; }
  QLineEdit *FileNameEdit() const { return edtFileName; }
  QTreeWidget *ExportList() const { return lvExport; }
  QProgressBar *Progress() const { return barProgress; }
  QLabel *ObjectInProgress() const { return lblObjectInProgress; }
  bool Exporting() const { return m_exporting; }

protected:
  void showEvent(QShowEvent *event) override;
  void reject() override;

private:
  void tbsExportShow();

  TcObjectChooser *m_chooser;
  QLineEdit *edtFileName;
  QTreeWidget *lvExport;
  QProgressBar *barProgress;
  QLabel *lblObjectInProgress;
  // The instances the lists' items stand for, by index.
  QList<TcData *> m_instances;
  bool m_shown = false;
  bool m_exporting = false;
  bool m_cancelRequested = false;
};
