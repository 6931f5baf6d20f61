// The controls of a form as Qt widgets, and their fonts.
#include "toolkit/internal.h"
#include "password_edit.h"
#include "toolkit/widgets.h"

#include "text/gbk.h"

#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <climits>

namespace kousuan::detail {
namespace {

// The first of these faces that is installed, alone, else the last resort. One family is one match in
// Qt's font list: for a font of several families Qt asks fontconfig at once to sort every installed
// font by how well it could stand in for the first, before any text needs one, and for a name that no
// installed font carries it searches the fonts by their other names first. The glyphs are the same:
// the face listed first is the one that draws them.
QStringList installedFace(const QStringList& faces, const QString& lastResort)
{
    static const QStringList installed = QFontDatabase::families();
    for (const QString& face : faces) {
        if (installed.contains(face, Qt::CaseInsensitive))
            return {face};
    }
    return {lastResort};
}

// A Chinese face by its name: the installed face substituted for it, or the name itself on a machine
// without those faces.
QStringList chineseFace(const QString& name)
{
    return installedFace(QFont::substitutes(name), name);
}

} // namespace

void installFaceSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral(u"黑体"),
                               {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Zen Hei Sharp")});
    QFont::insertSubstitutions(QStringLiteral(u"楷体"),
                               {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW")});
}

QFont fontFor(const FontDef& def)
{
    QFont font;
    switch (def.face) {
    case FontDef::Face::DefaultGui:
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    case FontDef::Face::Default:
        font.setFamilies(installedFace({QStringLiteral("WenQuanYi Zen Hei Mono"), QStringLiteral("WenQuanYi Zen Hei")},
                                       QStringLiteral("WenQuanYi Zen Hei Mono")));
        break;
    case FontDef::Face::Hei:
        font.setFamilies(chineseFace(QStringLiteral(u"黑体")));
        break;
    case FontDef::Face::Kai:
        font.setFamilies(chineseFace(QStringLiteral(u"楷体")));
        break;
    }
    if (def.pixelHeight > 0)
        font.setPixelSize(def.pixelHeight);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QWidget* makeControl(const ControlDef& def, QWidget* parent, Window* window)
{
    switch (def.kind) {
    case Kind::Label: {
        QLabel* label = def.leastPixelHeight > 0 ? new FittingLabel(def.leastPixelHeight, parent) : new QLabel(parent);
        label->setTextFormat(Qt::PlainText); // an ampersand is drawn as it is
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setWordWrap(false);
        label->setText(fromGbk(def.text)); // the form's own text fits its box
        return label;
    }
    case Kind::EditBox: {
        QLineEdit* edit = def.password ? new PasswordEdit(parent) : new QLineEdit(parent);
        edit->setMaxLength(INT_MAX); // Qt's default of 32767 would cut a long paste
        edit->setText(fromGbk(def.text));
        return edit;
    }
    case Kind::ComboBox: {
        auto* combo = new ComboBox(def.openHeight, parent);
        combo->setEditable(true);
        combo->setCompleter(nullptr); // the text is what was typed or picked, never completed
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->lineEdit()->setMaxLength(INT_MAX);
        for (const std::string& item : def.items)
            combo->addItem(fromGbk(item));
        combo->setCurrentIndex(-1);
        combo->setEditText(fromGbk(def.text));
        return combo;
    }
    case Kind::Button: {
        auto* button = new QPushButton(fromGbk(def.text), parent);
        button->setAutoDefault(false);
        button->setDefault(false);
        if (Handler handler = def.onClick) {
            QObject::connect(button, &QPushButton::clicked, button, [window, handler] {
                if (window->state != WindowState::Gone)
                    handler(*window);
            });
        }
        return button;
    }
    case Kind::PictureBox:
        return new PictureBox(def.pictureNames, parent);
    case Kind::Window:
        break;
    }
    return nullptr;
}

} // namespace kousuan::detail
