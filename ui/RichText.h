#pragma once
// The rich text the program writes (text routines and preference fonts write
// a small RTF subset) shown in Qt's text widgets.
#include <QString>

class QTextDocument;
class QTextEdit;

// Reads the RTF subset our text routines write (font and colour tables,
// \par, \line, \tab, \b \i \ul, \fN \fsN \cfN, \plain, escaped \{ \} \\,
// \'hh and \uN) into the document, replacing its content. Unknown control
// words and destinations are skipped. False, with what could be read kept,
// when the text is not well-formed RTF.
bool RtfToDocument(const QString &rtf, QTextDocument *document);
// Clears the editor; a text starting with "{\rtf" is read as RTF, anything
// else as plain text (never as HTML). Sets the word wrap.
void LoadEditorText(const QString &text, QTextEdit *editor, bool wordWrap);
