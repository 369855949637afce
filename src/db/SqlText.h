#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUtf8StringView>

#include <functional>

// Pure text operations on SQL, done on the client before anything is sent.
namespace SqlText {

// Every run of white space (line breaks included) becomes one blank; leading and trailing blanks go.
QString foldWhitespace(const QString& sql);

// Replaces each ":name" that stands outside quotes and comments by values[name], which must already be an
// SQL literal. A parameter with no value in the map throws std::invalid_argument naming it.
QString bindParameters(const QString& sql, const QHash<QString, QString>& values);

// The quoted date-time literal for midnight of the date: '2018-06-20 00:00:00' (21 characters).
QString dateTimeLiteral(const QDate& date);

// A single-quoted string literal; a single quote or backslash inside is escaped so the text stays one literal.
QString stringLiteral(const QString& value);

// Splits a script at each ";" outside quotes ('', "", ``) and comments (-- , #, /* */); the ";" is dropped and
// statements that are empty or white space only are skipped. Text after the last ";" is a statement too.
QStringList splitStatements(const QString& script);

// The same statements as splitStatements, handed to `take` one by one as views into the script, which
// splitStatements would copy.
void forEachStatement(QStringView script, const std::function<void(QStringView)>& take);

// The same for a script in UTF-8, the form in which statements are sent: each statement is the UTF-8 of the one
// the script's UTF-16 text gives.
void forEachStatement(QUtf8StringView script, const std::function<void(QUtf8StringView)>& take);

} // namespace SqlText
