#pragma once
// Internal to the ADO layer: values bound as statement parameters.
#include "platform/ado/AdoOdbc.h"

#include <QVariant>

struct AdoParamBuffer
{
  int adoType = 0;
  int direction = 1;
  SQLSMALLINT ioType = SQL_PARAM_INPUT;
  SQLSMALLINT cType = SQL_C_WCHAR;
  SQLSMALLINT sqlType = SQL_WVARCHAR;
  SQLULEN columnSize = 1;
  SQLSMALLINT digits = 0;
  std::vector<char> data;
  SQLLEN indicator = SQL_NULL_DATA;
};

// A parameter for the value: text as UTF-16 (an empty text stays empty; only
// a null QVariant is NULL), integers as 64 bits, dates as ODBC date
// structures, binary as bytes. Output parameters get room for size
// characters/bytes (at least 4000).
AdoParamBuffer AdoMakeParam(const QVariant &value, int adoType, int direction, qlonglong size);

// Binds them in order. The vector must not change until the statement ran.
SQLRETURN AdoBindParams(SQLHSTMT statement, std::vector<AdoParamBuffer> &params);

// The value an output parameter received.
QVariant AdoReadParam(const AdoParamBuffer &param);
