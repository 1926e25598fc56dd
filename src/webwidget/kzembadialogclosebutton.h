#ifndef KZEMBA_WEBWIDGET_KZEMBADIALOGCLOSEBUTTON_H
#define KZEMBA_WEBWIDGET_KZEMBADIALOGCLOSEBUTTON_H

#include "kzembajsapilite_export.h"

#include <ui/kqtcompat.h>

#include <QAbstractButton>
#include <QIcon>
#include <QString>

/// The close button of the store's frameless dialogs: the suite's 16-pixel
/// close icon with its own normal, hover and pressed drawings, scaled to the
/// screen, in the current skin's drawing (it follows a skin switch).
class KZEMBAJSAPILITE_EXPORT KZembaDialogCloseButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KZembaDialogCloseButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void enterEvent(kqtcompat::EnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void loadIcon();

    QString m_iconSkin; // the skin whose drawing the icon holds
};

#endif
