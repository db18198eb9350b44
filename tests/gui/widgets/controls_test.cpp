// SPDX-License-Identifier: GPL-3.0-or-later
// The owner-drawn controls: picture buttons and their states, the menu button's command and its
// menu in the accessibility tree, the busy animation, the check list with its check-all header,
// the popup hint, and the masked edit.
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "widgets/animimage.h"
#include "widgets/basebutton.h"
#include "widgets/baselistctrl.h"
#include "widgets/maskededit.h"
#include "widgets/menubutton.h"
#include "widgets/popuptext.h"
#include "widgets/skinpictures.h"

using namespace quorvix;

namespace {

// Builds a picture of one flat colour. A pixel read back from a grab then shows which picture was
// drawn, and cacheKey identifies the exact pixmap that was handed in.
QPixmap Solid(QSize size, QColor color) {
  QPixmap pixmap(size);
  pixmap.fill(color);
  return pixmap;
}

// Sends the enter or leave event straight to the widget instead of moving a real cursor, so hot
// tracking can be driven on any platform. The enter point (1,1) lies inside any widget at least 2
// by 2 pixels.
void Hover(QWidget* widget, bool inside) {
  if (inside) {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(widget, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
  }
}

}  // namespace

// Qt Test runs each private slot as one case. Every case builds its own widgets on the stack, so
// no control, signal spy or clipboard expectation carries over into the next case.
class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  // Drives the button through normal, hot, pressed and disabled, reading GetState after each step.
  // It then checks that each state maps to the very pixmap given for it.
  void buttonShowsTheStatePicture() {
    CBaseButton button;
    const QPixmap normal = Solid({20, 10}, Qt::red), hot = Solid({20, 10}, Qt::green);
    const QPixmap disabled = Solid({20, 10}, Qt::gray), pressed = Solid({20, 10}, Qt::blue);
    // Accepted because all four pictures share one size, 20 by 10.
    QVERIFY(button.SetButtonPixmaps(normal, hot, disabled, pressed));
    button.resize(40, 20);
    button.show();
    QCOMPARE(button.GetState(), CBaseButton::State::kNormal);
    Hover(&button, true);
    QCOMPARE(button.GetState(), CBaseButton::State::kHot);
    // The button is still hovered here, so pressed must take precedence over hot.
    button.setDown(true);
    QCOMPARE(button.GetState(), CBaseButton::State::kPressed);
    button.setDown(false);
    // Releasing and leaving first means the final disabled state comes from the enabled flag
    // alone, not from a leftover hover or press.
    Hover(&button, false);
    button.setEnabled(false);
    QCOMPARE(button.GetState(), CBaseButton::State::kDisabled);
    // Equal cache keys mean ImageForState returns the same pixmap data that was passed in, not a
    // newly drawn picture that merely looks the same.
    QCOMPARE(button.ImageForState(CBaseButton::State::kHot).cacheKey(), hot.cacheKey());
    QCOMPARE(button.ImageForState(CBaseButton::State::kPressed).cacheKey(), pressed.cacheKey());
    QCOMPARE(button.ImageForState(CBaseButton::State::kDisabled).cacheKey(), disabled.cacheKey());
    // What is drawn is the state's picture, centred.
    const QImage shot = button.grab().toImage();
    // The 40 by 20 button centres the 20 by 10 picture over (10,5) to (30,15). Pixel (20,10)
    // therefore falls inside it and must be the disabled grey.
    QCOMPARE(QColor(shot.pixel(20, 10)), QColor(Qt::gray));
  }

  // Empty hot, disabled and pressed pictures are allowed; each of those states then falls back to
  // the normal picture.
  void buttonWithOnlyANormalPictureShowsItInEveryState() {
    CBaseButton button;
    const QPixmap normal = Solid({20, 10}, Qt::red);
    QVERIFY(button.SetButtonPixmaps(normal, {}, {}, {}));
    for (auto state : {CBaseButton::State::kNormal, CBaseButton::State::kHot, CBaseButton::State::kDisabled,
                       CBaseButton::State::kPressed})
      QCOMPARE(button.ImageForState(state).cacheKey(), normal.cacheKey());
    // With no border and the button exactly the picture's size, pixel (10,5) is the picture's
    // centre. A disabled button showing plain red proves no greyed variant is derived from the
    // normal picture.
    button.SetDrawBorder(false);
    button.resize(20, 10);
    button.setEnabled(false);
    QCOMPARE(QColor(button.grab().toImage().pixel(10, 5)), QColor(Qt::red));
  }

  // A pressed picture 22 wide next to a 20 wide normal one makes the whole call fail. Afterwards
  // the pressed state still yields a 20 by 10 picture.
  void pressedPictureOfAnotherSizeIsRefused() {
    CBaseButton button;
    QVERIFY(!button.SetButtonPixmaps(Solid({20, 10}, Qt::red), {}, {}, Solid({22, 10}, Qt::blue)));
    QCOMPARE(button.ImageForState(CBaseButton::State::kPressed).size(), QSize(20, 10));
    // The toolbar's pictures fit: four slots of one button.
    const int scan = GetSkinImageId(kSlotScanButton, 0);
    QVERIFY(button.SetButtonImages(scan, GetSkinImageId(kSlotScanButton + 1, 0),
                                   GetSkinImageId(kSlotScanButton + 2, 0),
                                   GetSkinImageId(kSlotScanButton + 3, 0)));
    // The size hint is the 59 by 35 slot picture plus 8 pixels in each dimension.
    QCOMPARE(button.sizeHint(), QSize(59, 35) + QSize(8, 8));
  }

  // At 80 by 24 the label cannot fit, and its full text becomes the tool tip. At sizeHint it fits,
  // and the tool tip is emptied again.
  void textThatDoesNotFitIsCutAndShownWhole() {
    CBaseButton button;
    button.SetButtonPixmaps(Solid({16, 16}, Qt::red), {}, {}, {});
    button.setText(QStringLiteral("Start Initializing the server now"));
    button.resize(80, 24);
    // grab() paints the button once. The tool tip is read only after a paint, since that is when
    // the text is measured against the width.
    button.grab();
    QCOMPARE(button.toolTip(), button.text());
    button.resize(button.sizeHint());
    button.grab();
    QVERIFY(button.toolTip().isEmpty());
    // Every placement draws without leaving the button.
    for (auto position : {CBaseButton::ImagePosition::kTop, CBaseButton::ImagePosition::kRight}) {
      button.SetImagePosition(position);
      button.resize(button.sizeHint());
      QVERIFY(!button.grab().isNull());
      QVERIFY(button.toolTip().isEmpty());
    }
  }

  // Clicking opens the menu and keeps the button drawn pressed. Triggering an item emits
  // commandChosen with the action's data value and stores that value for GetMenuResult.
  void menuButtonReportsTheChosenCommand() {
    CMenuButton button;
    QMenu menu;
    menu.addAction(QStringLiteral("Restart"))->setData(32781);
    menu.addAction(QStringLiteral("Sleep"))->setData(32782);
    button.SetMenu(&menu);
    button.setText(QStringLiteral("Action"));
    button.show();
    // The spy counts emissions across both openings, so the second half can show that no extra
    // signal is sent.
    QSignalSpy chosen(&button, &CMenuButton::commandChosen);

    // click() returns while the menu is still visible, so the menu is shown without a blocking
    // exec.
    button.click();
    QVERIFY(menu.isVisible());
    QVERIFY(button.IsMenuShown());
    QCOMPARE(button.GetState(), CBaseButton::State::kPressed);
    // Action index 1 carries the data 32782.
    menu.actions().at(1)->trigger();
    menu.hide();
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 32782);
    QCOMPARE(button.GetMenuResult(), 32782);
    // QTRY because IsMenuShown only turns false once the hide has been handled by the event loop.
    QTRY_VERIFY(!button.IsMenuShown());

    // Closed without a choice: no command.
    button.click();
    QVERIFY(menu.isVisible());
    menu.hide();
    QCOMPARE(button.GetMenuResult(), 0);
    QCOMPARE(chosen.count(), 1);
  }

  void menuButtonShowsItsMenuToAssistiveTools() {
    CMenuButton button;
    button.setAccessibleName(QStringLiteral("Action"));
    // Parented to the button, so Qt deletes the menu with the button; SetMenu receives only a
    // pointer.
    auto* menu = new QMenu(&button);
    menu->addAction(QStringLiteral("&Restart"))->setData(32781);
    menu->addSeparator();
    QAction* sleep = menu->addAction(QStringLiteral("Sleep"));
    sleep->setData(32782);
    sleep->setEnabled(false);
    button.SetMenu(menu);
    button.show();
    QSignalSpy chosen(&button, &CMenuButton::commandChosen);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&button);
    QVERIFY(iface);
    // The button reports the ButtonMenu role and hasPopup. Its one accessible child is the menu's
    // own interface, through which assistive tools reach the items.
    QCOMPARE(iface->role(), QAccessible::ButtonMenu);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Action"));
    QVERIFY(iface->state().hasPopup);
    QCOMPARE(iface->childCount(), 1);
    QAccessibleInterface* tree = iface->child(0);
    QVERIFY(tree);
    QCOMPARE(tree->object(), menu);
    QCOMPARE(iface->indexOfChild(tree), 0);

    // The menu opens through the button's action; its items have their texts and states.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(menu->isVisible());
    QVERIFY(iface->state().expanded);
    // The separator is a child too, so there are three: Restart, separator, Sleep. Sleep is
    // therefore child 2.
    QCOMPARE(tree->childCount(), 3);
    QAccessibleInterface* restart = tree->child(0);
    // The name has the '&' mnemonic marker removed.
    QCOMPARE(restart->text(QAccessible::Name), QStringLiteral("Restart"));
    QVERIFY(!restart->state().disabled);
    QCOMPARE(tree->child(2)->text(QAccessible::Name), QStringLiteral("Sleep"));
    QVERIFY(tree->child(2)->state().disabled);

    // Choosing an item there closes the menu first, then reports its command.
    restart->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!menu->isVisible());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 32781);
    QTRY_VERIFY(!iface->state().expanded);
  }

  // Three frames are stepped at StartAnimation(10). Observing frame 2 and then frame 0 shows the
  // counter wraps after the last frame instead of stopping.
  void animationStepsThroughItsFramesAndWraps() {
    CAnimImage anim;
    QVERIFY(anim.SetAnimation(
        QList<QPixmap>{Solid({8, 8}, Qt::red), Solid({8, 8}, Qt::green), Solid({8, 8}, Qt::blue)}));
    // Frames can be set only once per control, so a second set of a different size is refused and
    // leaves the 8 by 8 size in place.
    QVERIFY(!anim.SetAnimation(QList<QPixmap>{Solid({4, 4}, Qt::black)}));  // once per control
    QCOMPARE(anim.GetFrameSize(), QSize(8, 8));
    anim.resize(8, 8);
    anim.show();
    anim.StartAnimation(10);
    QVERIFY(anim.IsRunning());
    QCOMPARE(anim.GetFrame(), 0);
    QTRY_COMPARE(anim.GetFrame(), 2);
    QTRY_COMPARE(anim.GetFrame(), 0);
    anim.StopAnimation();
    QVERIFY(!anim.IsRunning());
  }

  // StartAnimation without frames does not run. An empty list is accepted by SetAnimation, but it
  // still leaves nothing to run.
  void animationWithoutFramesDrawsNothing() {
    CAnimImage anim;
    anim.resize(10, 10);
    anim.StartAnimation(10);  // no SetAnimation at all
    QVERIFY(!anim.IsRunning());
    QVERIFY(anim.SetAnimation(QList<QPixmap>{}));
    anim.StartAnimation(10);
    QVERIFY(!anim.IsRunning());
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Rendering into a fully transparent image shows that painting puts nothing down when there
    // are no frames.
    anim.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    QCOMPARE(image.pixel(5, 5), QColor(Qt::transparent).rgba());
    // The busy frames of the picture set, all at the first one's size.
    CAnimImage busy;
    std::vector<int> ids;
    // Busy frame ids from display class 1, whose table size for those slots is 38 by 38.
    for (int i = 0; i < kBusyFrameCount; ++i) ids.push_back(GetSkinImageId(kSlotBusyFirst + i, 1));
    QVERIFY(busy.SetAnimation(ids));
    QCOMPARE(busy.GetFrameCount(), kBusyFrameCount);
    QCOMPARE(busy.GetFrameSize(), QSize(38, 38));
  }

  // The check box in the header of column 0 ticks or unticks every row. The header box is
  // recomputed from the rows after each SetCheck, insert and delete.
  void checkAllHeaderFollowsTheRows() {
    CBaseListCtrl list;
    list.SetExtendedStyle(CBaseListCtrl::kCheckBoxes | CBaseListCtrl::kFullRowSelect |
                          CBaseListCtrl::kGridLines);
    list.InsertColumn(0, QStringLiteral("Number"), 80);
    list.InsertColumn(1, QStringLiteral("Size"), 80);
    QVERIFY(list.EnableHeaderCheckBox(GetSkinImageId(kSlotCheckOff, 0), GetSkinImageId(kSlotCheckOn, 0), 4));
    // The header box can be enabled only once; the second call returns false.
    QVERIFY(!list.EnableHeaderCheckBox(GetSkinImageId(kSlotCheckOff, 0), GetSkinImageId(kSlotCheckOn, 0), 4));
    for (int i = 0; i < 3; ++i)
      list.SetItemText(list.InsertItem(i, QStringLiteral("Disk %1").arg(i + 1)), 1, "1 TB");
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy changed(&list, &CBaseListCtrl::itemCheckChanged);
    QVERIFY(!list.IsHeaderChecked());

    CCheckHeadCtrl* header = list.GetHeaderCtrl();
    // Header viewport coordinates: 10 pixels into section 0, halfway down the header.
    const QPoint firstSection(header->sectionPosition(0) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, firstSection);
    QVERIFY(list.IsHeaderChecked());
    for (int row = 0; row < 3; ++row) QVERIFY(list.GetCheck(row));
    // The header click sends one itemCheckChanged per row it ticks, three here.
    QCOMPARE(changed.count(), 3);

    list.SetCheck(1, false);  // one row unticked clears the header box
    QVERIFY(!list.IsHeaderChecked());
    list.SetCheck(1, true);  // ticking the last unticked row sets it
    QVERIFY(list.IsHeaderChecked());
    // The new row starts unticked, so not all rows are checked. Deleting it restores the
    // all-ticked state.
    list.InsertItem(3, QStringLiteral("Disk 4"));  // a new, unticked row
    QVERIFY(!list.IsHeaderChecked());
    list.DeleteItem(3);
    QVERIFY(list.IsHeaderChecked());

    // Clicks on other columns are not the box's.
    const QPoint secondSection(header->sectionPosition(1) + 10, header->height() / 2);
    // A click on column 1 leaves the box alone. The next click on column 0 unticks every row.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, secondSection);
    QVERIFY(list.IsHeaderChecked());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, firstSection);
    QVERIFY(!list.IsHeaderChecked());
    for (int row = 0; row < 3; ++row) QVERIFY(!list.GetCheck(row));
    // With no rows left the header box reads unchecked, not vacuously checked.
    list.DeleteAllItems();
    QVERIFY(!list.IsHeaderChecked());
  }

  // Each row is exposed through the table interface. Cell (1,0) takes its name from the item text
  // and reports checkable and checked from SetCheck.
  void listRowsAreAccessible() {
    CBaseListCtrl list;
    list.SetExtendedStyle(CBaseListCtrl::kCheckBoxes);
    list.setAccessibleName(QStringLiteral("Disks"));
    list.InsertColumn(0, QStringLiteral("Number"), 80);
    list.InsertItem(0, QStringLiteral("Disk 1"));
    list.InsertItem(1, QStringLiteral("Disk 2"));
    list.SetCheck(1, true);
    // Item data is a per-row QVariant returned unchanged by GetItemData.
    list.SetItemData(1, QStringLiteral("00:11:22:33:44:55"));
    QCOMPARE(list.GetItemData(1).toString(), QStringLiteral("00:11:22:33:44:55"));
    list.show();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&list);
    QVERIFY(iface);
    QAccessibleTableInterface* table = iface->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QAccessibleInterface* cell = table->cellAt(1, 0);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("Disk 2"));
    QVERIFY(cell->state().checkable);
    QVERIFY(cell->state().checked);
  }

  void popupShowsAfterItsDelayForItsTime() {
    QWidget owner;
    owner.resize(200, 100);
    auto* edit = new QLineEdit(&owner);
    owner.show();
    // The constructor takes the position, the owner and a number used as given; size and
    // accessible name come from SetText.
    CPopupText popup(QPoint(10, 60), &owner, 1181);
    popup.SetText(QStringLiteral("Entered password does not match."));
    const int textWidth = popup.fontMetrics().horizontalAdvance(popup.GetText());
    // The popup must be at least the text's advance plus kMarginX on both sides.
    QVERIFY(popup.width() >= textWidth + 2 * CPopupText::kMarginX);
    QVERIFY(popup.height() >= popup.fontMetrics().height());
    QCOMPARE(popup.accessibleName(), popup.GetText());

    // Delay 0 and no display time: at once, until hidden.
    popup.ShowPopup(0, 0, edit);
    QVERIFY(popup.isVisible());
    QTest::qWait(50);
    QVERIFY(popup.isVisible());
    popup.HidePopup();
    QVERIFY(!popup.isVisible());

    // With a delay of 30 and a display time of 300, the popup is hidden but pending right after
    // the call. It then appears and hides again by itself.
    popup.ShowPopup(30, 300, edit);
    QVERIFY(!popup.isVisible());
    QVERIFY(popup.IsPending());
    QTRY_VERIFY(popup.isVisible());
    QTRY_VERIFY(!popup.isVisible());

    // Hiding before the delay ends cancels the show.
    popup.ShowPopup(30, 0, nullptr);
    popup.HidePopup();
    QTest::qWait(60);
    QVERIFY(!popup.isVisible());
  }

  // Typed input is filtered one character at a time against the set and the length limit. Pasted
  // input is accepted or refused as a whole.
  void maskedEditRefusesCharactersOutsideItsSetWhileTyping() {
    CMaskedEdit edit;
    edit.SetValidChars(QStringLiteral("abc-"));
    edit.SetLimitText(6);
    edit.show();
    // Typed: only characters of the set arrive, up to the limit.
    QTest::keyClicks(&edit, QStringLiteral("a b!c-Xbca"));
    QCOMPARE(edit.text(), QStringLiteral("abc-bc"));
    // Pasted: a text with a character outside the set is refused whole.
    edit.clear();
    // The space is outside the set, so the paste inserts nothing at all.
    QGuiApplication::clipboard()->setText(QStringLiteral("ab c"));
    edit.paste();
    QCOMPARE(edit.text(), QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("cab"));
    edit.paste();
    QCOMPARE(edit.text(), QStringLiteral("cab"));
    // A text the program puts in stays as it is; the user can still delete in it and type
    // allowed characters beside the others.
    edit.setText(QStringLiteral("\u7d4c\u7406-a"));
    edit.end(false);
    // Backspace removes the trailing 'a'. Then 'b' is accepted and '!' dropped.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, QStringLiteral("b!"));
    QCOMPARE(edit.text(), QStringLiteral("\u7d4c\u7406-b"));
    edit.home(false);
    // Delete at the start removes a character outside the set, so deletions are never filtered.
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(edit.text(), QStringLiteral("\u7406-b"));
    // A selection replaced by a character of the set, or refused with one outside it.
    edit.setSelection(1, 2);
    QTest::keyClicks(&edit, QStringLiteral("z"));
    QCOMPARE(edit.text(), QStringLiteral("\u7406-b"));
    edit.setSelection(1, 2);
    QTest::keyClicks(&edit, QStringLiteral("c"));
    QCOMPARE(edit.text(), QStringLiteral("\u7406c"));
  }
};

// QTEST_MAIN creates the application object the widgets need and then runs every private slot.
QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
