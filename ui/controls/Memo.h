#pragma once

#include <QPlainTextEdit>

// The full-path box: editable, wrapping, without scroll bars; the program only ever writes its text.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr) : QPlainTextEdit(parent)
    {
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
    }

    QString text() const { return toPlainText(); }
    void setText(const QString& text) { setPlainText(text); }
};
