/*
 * Every call shows a notice that the Query Builder is not available and returns false, ignoring
 * the workspace and the SQL.
 */
#include "windows/QueryBuilderHook.h"

#include "ui/Prompt.h"

bool OpenInQueryBuilder(TcFormSet *workspace, const QString &sql, QWidget *parent)
{
  Q_UNUSED(workspace);
  Q_UNUSED(sql);
  TcPrompt::Message(u"The Query Builder is not available in this version."_s, TcPrompt::CaptionInformation,
                    TePromptIcon::Information, parent);
  return false;
}
