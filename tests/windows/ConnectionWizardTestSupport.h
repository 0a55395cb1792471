#pragma once
// Driving the connection wizard and the connection-string dialog: typing as
// the user does, choosing list entries, and acting on them once they are up
// as modal dialogs.
#include "ConnectionDialogsTestSupport.h"

#include "windows/connections/ConnectionStringDialog.h"
#include "windows/connections/ConnectionWizard.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace wizardtest {

// Replaces the edit's text by typing, so the change is reported.
inline void Type(QLineEdit *edit, const QString &text)
{
  ASSERT_TRUE(edit);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
  emit edit->editingFinished();
}

// Picks the entry as a click in the drop-down list would.
inline void Choose(QComboBox *list, const QString &text)
{
  ASSERT_TRUE(list);
  const int index = list->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  list->setCurrentIndex(index);
  emit list->activated(index);
}

// Runs action on the next modal dialog of type T once the event loop shows
// it, and closes the dialog afterwards if action left it open, so a failed
// assertion cannot leave the test waiting.
template <class T> void WhenModal(std::function<void(T *)> action)
{
  QTimer::singleShot(0, [action] {
    auto *typed = dynamic_cast<T *>(QApplication::activeModalWidget());
    if (!typed) {
      ADD_FAILURE() << "no modal dialog of the expected kind";
      if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        other->reject();
      return;
    }
    action(typed);
    if (typed->isVisible())
      typed->reject();
  });
}

// The connection-string dialog, answered with a string typed into its text.
inline void AnswerConnectionString(const QString &connectionString)
{
  WhenModal<TfrmConnectionString>([connectionString](TfrmConnectionString *dialog) {
    dialog->TextEdit()->setPlainText(connectionString);
    dialog->OKButton()->click();
  });
}

// The fields of the private PostgreSQL server's connection string.
inline QString PostgresValue(const QString &key)
{
  return ConnectionStringValue(testenv::postgresConnectionString(), key);
}

} // namespace wizardtest
