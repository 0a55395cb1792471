/*
 * Maps each protocol call onto Qt, acting on the enclosing QMdiSubWindow when there is one and on
 * the widget itself otherwise. The close event lets the workspace pick the action, then accepts
 * and frees, or ignores and perhaps minimises.
 */
#include "ui/FormWindow.h"

#include "ui/FormSet.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>

using namespace Qt::StringLiterals;

TcFormWindow::TcFormWindow(TcFrameServices *mainForm, QWidget *parent) : QWidget(parent), TcForm(mainForm)
{
  for (int kind = 0; kind < ToolKindCount; ++kind) {
    // One shortcut per tool kind; the widget-with-children context fires it only while focus is
    // inside this window.
    auto *shortcut = new QShortcut(QKeySequence(u"Alt+%1"_s.arg(ToolKindShortcuts[kind])), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, kind] {
      // The workspace is looked up when the key is pressed, so a window not yet attached does
      // nothing.
      if (TcFormSet *formSet = FormSet())
        formSet->RunToolShortcut(TeToolKind(kind));
    });
  }
}

QMdiSubWindow *TcFormWindow::SubWindow() const
{
  return qobject_cast<QMdiSubWindow *>(parentWidget());
}

QString TcFormWindow::Caption() const
{
  return windowTitle();
}

void TcFormWindow::SetCaption(const QString &caption)
{
  setWindowTitle(caption);
}

void TcFormWindow::ShowForm()
{
  QWidget *window = SubWindow() ? static_cast<QWidget *>(SubWindow()) : this;
  // A minimised window is restored first, since a refused close leaves it minimised.
  if (window->isMinimized())
    window->showNormal();
  window->show();
  show();
}

void TcFormWindow::ActivateForm()
{
  if (QMdiSubWindow *sub = SubWindow(); sub && sub->mdiArea())
    sub->mdiArea()->setActiveSubWindow(sub);
  else
    activateWindow();
}

bool TcFormWindow::CloseWindow()
{
  QWidget *window = SubWindow() ? static_cast<QWidget *>(SubWindow()) : this;
  return window->close();
}

void TcFormWindow::DestroyWindow()
{
  // Deleting the sub-window also deletes this widget, its child.
  if (QMdiSubWindow *sub = SubWindow())
    delete sub;
  else
    delete this;
}

void TcFormWindow::closeEvent(QCloseEvent *event)
{
  TeCloseAction action = ecaFree;
  if (TcFormSet *formSet = FormSet()) {
    // With a workspace the default is minimise: the window is freed only when FormClose sets
    // ecaFree.
    action = ecaMinimize;
    const TcLifeGuard self(this);
    formSet->FormClose(this, action);
    // FormClose may free this window; nothing of it is touched once the guard is gone.
    if (!self)
      return;
  }
  QWidget *window = SubWindow() ? static_cast<QWidget *>(SubWindow()) : this;
  if (action == ecaFree) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
    return;
  }
  event->ignore();
  if (action == ecaMinimize)
    window->showMinimized();
}
