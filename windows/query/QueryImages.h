#pragma once
// The small images of the query windows' lists, drawn at first use.
#include <QList>
#include <QPixmap>

// 0 a foreign-key column, 1 a primary-key column (TcSchemaObject::GetTag).
const QList<QPixmap> &KeyImages();
// 0 ascending, 1 descending (a sort part's TcStatementPart::GetTag).
const QList<QPixmap> &SortImages();
