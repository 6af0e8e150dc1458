#pragma once
// The one modal window behind every box of the program: a caption, an
// optional icon, a text that wraps to fit the screen, a row of buttons and,
// on request, a list of details under them.

#include "repair/findings/DetailsSection.h"
#include "ui/MessageTypes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTextEdit;

namespace pelmark {

class BoxWindow : public QDialog {
    Q_OBJECT
public:
    // `area`: the part of the screen the window must fit in; an empty one
    // is the primary screen's available area.
    BoxWindow(QWidget* owner, const QString& caption, const QString& text, MsgIcon icon, QRect area = {});

    // exec() answers the `answer` of the button that closed it.
    QPushButton* addButton(const QString& text, int answer, QDialogButtonBox::ButtonRole role);
    void setDefaultButton(QPushButton* button);
    // What Esc and the title bar's close box answer.
    void setEscapeAnswer(int answer) { escapeAnswer_ = answer; }
    // What a details button shows under the buttons; nothing, no button.
    void setDetails(const Details& details);

    QString text() const { return text_; }
    MsgIcon icon() const { return icon_; }
    QList<QPushButton*> buttons() const;
    // The widest the text may wrap at: two thirds of the area's width.
    int textWidthLimit() const;

    static QString ShowDetailsText();
    static QString HideDetailsText();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitText();
    void fitInArea();
    void toggleDetails();

    QString text_;
    MsgIcon icon_;
    QRect area_;
    QTextEdit* textView_ = nullptr;
    QDialogButtonBox* buttonRow_ = nullptr;
    QPushButton* detailsButton_ = nullptr;
    QTextEdit* details_ = nullptr;
    int escapeAnswer_ = IDOK;
    int belowTheText_ = 0;  // what the details take of the screen's height when open
};

}  // namespace pelmark
