// The Schema Explorer's Export and Import commands: the content wizards,
// shown modally on the explored database.
#include "engine/instances/Data.h"
#include "engine/running/LifeGuard.h"
#include "ui/FormSet.h"
#include "windows/content/ContentExportWizard.h"
#include "windows/content/ContentImportWizard.h"
#include "windows/explorer/SchemaExplorerWindow.h"

void TfrmData::onExportContent()
{
  TcFormSet *workspace = FormSet();
  if (!workspace || !m_exportEnabled || m_busyCount > 0)
    return;
  auto *wizard = new TfrmDataExport(this);
  wizard->SetFormSet(workspace);
  wizard->Data = m_instanceTree.get();
  wizard->MetaData = workspace->MetaData();
  wizard->Connection = workspace->Connection();
  wizard->exec();
}

void TfrmData::onImportContent()
{
  TcFormSet *workspace = FormSet();
  if (!workspace || !m_exportEnabled || m_busyCount > 0)
    return;
  auto *wizard = new TfrmDataImport(this);
  wizard->SetFormSet(workspace);
  wizard->SetConnection(workspace->Connection());
  wizard->SetMetaData(workspace->MetaData());
  wizard->SetTargetData(m_instanceTree.get());
  // Read as the wizard closes: it deletes itself.
  bool changedSchema = false;
  connect(wizard, &QDialog::finished, this,
          [wizard, &changedSchema] { changedSchema = wizard->Importer().ChangedSchema(); });
  const TcLifeGuard self(this);
  wizard->exec();
  // Objects were created or dropped: the tree shows the database as it is now.
  if (self && changedSchema && m_busyCount == 0)
    LoadSchema(essReverseEngineering, {}, false);
}
