#pragma once
// Where the Schema Explorer hands an object's content query to the Query
// Builder ("&Grid Query"). Until that window is part of the program the call
// says so; once it is, this opens it with the query in the workspace.
#include <QString>

class QWidget;
class TcFormSet;

// Shows sql in the workspace's Query Builder; false when it could not.
bool OpenInQueryBuilder(TcFormSet *workspace, const QString &sql, QWidget *parent);
