// The Tools menu a workspace builds into each of its tool windows: one item
// per tool kind, a submenu of the open SQL Consoles and one of the
// definition's stored queries.
#include "engine/definitions/MetaData.h"
#include "foundation/TextRoutines.h"
#include "ui/ControlAdapters.h"
#include "ui/FormSet.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>

using namespace Qt::StringLiterals;

bool TcFormSet::HasMenuTag(const QAction *action)
{
  return action && action->data().metaType() == QMetaType::fromType<MenuTag>();
}

TcFormSet::MenuTag TcFormSet::GetMenuTag(const QAction *action)
{
  return HasMenuTag(action) ? action->data().value<MenuTag>() : MenuTag();
}

QIcon TcFormSet::ToolIcon(int imageIndex) const
{
  if (!m_imageList || imageIndex < 0 || imageIndex >= m_imageList->size())
    return {};
  return SharedIcon(m_imageList->at(imageIndex));
}

QAction *TcFormSet::AddToolMenuItem(QMenu *parent, TeToolKind kind, const MenuTag &tag, bool enabled,
                                    bool insertFirst, bool isSubmenu, ToolMenuHandler handler,
                                    const QString &caption, int imageIndex, QChar shortcutChar)
{
  if (!parent || kind >= ToolKindCount || !ToolKindVisible[kind])
    return nullptr;
  QAction *item = nullptr;
  if (isSubmenu) {
    auto *submenu = new QMenu(caption, parent);
    item = submenu->menuAction();
  } else {
    item = new QAction(caption, parent);
  }
  const QList<QAction *> existing = parent->actions();
  if (insertFirst && !existing.isEmpty())
    parent->insertAction(existing.first(), item);
  else
    parent->addAction(item);
  const QString name = u"%1_%2"_s.arg(parent->objectName()).arg(parent->actions().size());
  item->setObjectName(name);
  if (item->menu())
    item->menu()->setObjectName(name);
  item->setIcon(ToolIcon(imageIndex));
  item->setData(QVariant::fromValue(tag));
  item->setEnabled(enabled && (m_metaData->GetIsEmpty() || SupportsKind(kind)));
  if (!isSubmenu) {
    if (handler)
      QObject::connect(item, &QAction::triggered, item, [this, alive = LifeGuard(), handler, item] {
        if (alive)
          (this->*handler)(item);
      });
    if (shortcutChar != QChar(0)) {
      // The window's own shortcut (TcFormWindow) triggers it; here the key
      // is shown and works while the menu is open. A window-wide shortcut
      // would clash with the same key in the other tool windows' menus.
      item->setShortcut(QKeySequence(u"Alt+%1"_s.arg(shortcutChar)));
      item->setShortcutContext(Qt::WidgetShortcut);
    }
  }
  return item;
}

void TcFormSet::RemoveToolMenuItems(QMenu *menu, bool keepFirst)
{
  if (!menu)
    return;
  const QList<QAction *> items = menu->actions();
  for (qsizetype i = items.size() - 1; i >= (keepFirst ? 1 : 0); --i) {
    QAction *item = items.at(i);
    if (!HasMenuTag(item))
      continue;
    if (QMenu *submenu = item->menu()) {
      RemoveToolMenuItems(submenu);
      menu->removeAction(item);
      if (submenu->parent() == menu)
        delete submenu;
    } else {
      menu->removeAction(item);
      if (item->parent() == menu)
        delete item;
    }
  }
}

void TcFormSet::BuildToolsMenu(QMenu *toolsMenu)
{
  if (!toolsMenu)
    return;
  // Every item made here goes, so that building again does not add a second set.
  RemoveToolMenuItems(toolsMenu, false);
  QAction *consoleItem = nullptr;
  QAction *queriesItem = nullptr;
  for (int kind = etlStoredQueries; kind >= etlSchemaExplorer; --kind) {
    const bool submenu = kind == etlSQLConsole || kind == etlStoredQueries;
    QAction *item =
        AddToolMenuItem(toolsMenu, TeToolKind(kind), {kind + 1, nullptr, nullptr}, true, true, submenu,
                        submenu ? nullptr : &TcFormSet::ToolMenuClick, ToolKindCaptions[kind],
                        ToolKindImages[kind], submenu ? QChar(0) : ToolKindShortcuts[kind]);
    if (kind == etlSQLConsole)
      consoleItem = item;
    else if (kind == etlStoredQueries)
      queriesItem = item;
  }
  if (consoleItem)
    AddToolMenuItem(consoleItem->menu(), etlSQLConsole, {etlSQLConsole + 1, nullptr, nullptr}, true, false,
                    false, &TcFormSet::ToolMenuClick, u"&New Console"_s, -1,
                    ToolKindShortcuts[etlSQLConsole]);
  if (queriesItem) {
    for (TcBag *child : m_metaData->Items()) {
      auto *feature = dynamic_cast<TcMetaData *>(child);
      if (!feature || feature->Kind() != ekFeature ||
          feature->GetAttributeValue(u"TYPE"_s).toUpper() != u"QUERY")
        continue;
      AddToolMenuItem(queriesItem->menu(), etlStoredQueries, {0, nullptr, feature}, true, false, false,
                      &TcFormSet::RunStoredQuery, feature->Name(), -1, QChar(0));
    }
  }
  if (!toolsMenu->property("tabulexToolsMenu").toBool()) {
    toolsMenu->setProperty("tabulexToolsMenu", true);
    QObject::connect(toolsMenu, &QMenu::aboutToShow, toolsMenu, [this, alive = LifeGuard(), toolsMenu] {
      if (alive)
        RefreshConsoleMenu(toolsMenu);
    });
  }
}

void TcFormSet::RefreshConsoleMenu(QMenu *toolsMenu)
{
  if (!toolsMenu)
    return;
  QMenu *consoles = nullptr;
  for (QAction *item : toolsMenu->actions())
    if (GetMenuTag(item).KindTag == etlSQLConsole + 1) {
      consoles = item->menu();
      break;
    }
  if (!consoles)
    return;
  RemoveToolMenuItems(consoles);
  for (TcForm *console : m_formLists[etlSQLConsole]->Forms())
    AddToolMenuItem(consoles, etlSQLConsole, {0, console, nullptr}, true, false, false,
                    &TcFormSet::ShowFormMenuClick, console->Caption(), -1, QChar(0));
}

void TcFormSet::ToolMenuClick(QAction *sender)
{
  const int tag = GetMenuTag(sender).KindTag;
  if (tag >= 1 && tag <= ToolKindCount)
    OpenTool(TeToolKind(tag - 1));
}

void TcFormSet::ShowFormMenuClick(QAction *sender)
{
  TcForm *form = GetMenuTag(sender).Form;
  // The item may outlive its console: only a window still open here is shown.
  for (const auto &list : m_formLists)
    if (form && list->IndexOf(form) >= 0) {
      GoToForm(form);
      return;
    }
}

void TcFormSet::RunStoredQuery(QAction *sender)
{
  TcMetaData *query = GetMenuTag(sender).Query;
  // A definition read again since the menu was built holds other nodes.
  if (!query || !m_metaData->Contains(query))
    return;
  const TcMetaData *sql = query->FindChildByType(ekSQL, {});
  if (!sql)
    return;
  // A definition text is a template: its escapes are expanded here, since the
  // console runs what it is handed as it stands.
  ShowSQLInTool(etlSQLConsole, ExpandEscapes(sql->GetValue()).trimmed(), eomUnchanged, false);
}

void TcFormSet::RunToolShortcut(TeToolKind kind)
{
  // As the Tools menu: Alt+2 is "New Console"; the stored-queries submenu has
  // no shortcut; a kind the definition does not offer is disabled.
  if (kind >= ToolKindCount || kind == etlStoredQueries || !ToolKindVisible[kind])
    return;
  if (!m_metaData->GetIsEmpty() && !SupportsKind(kind))
    return;
  OpenTool(kind);
}
