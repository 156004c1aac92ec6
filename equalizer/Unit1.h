#pragma once

#include <QWidget>

// The equalizer window. It exists from start-up and stays hidden until the Equalizer command shows it.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
};
