// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/nasproppage.h"

#include <QPainter>
#include <algorithm>

#include "common/commfunc.h"
#include "common/langstring.h"
#include "console/vantorixapp.h"
#include "kernel/naskernel.h"
#include "platform/trace.h"
#include "widgets/basepropsheet.h"
#include "widgets/skinpictures.h"

namespace quorvix {
namespace {

// The three per-row tables and the Row enum share one order, so the label text, the label's id and
// the value's id for a row are all found at the same index. Reordering one table without the
// others mismatches labels and values.
constexpr int kLabelTextIds[CNasPropPage::kRowCount] = {
    textid::kLabelServerName, 412, 413, 414, 415, 416, 417, textid::kLabelUptime};
constexpr int kLabelIds[CNasPropPage::kRowCount] = {1006, 1007, 1008, 1013, 1014, 1015, 1016, 1017};
constexpr int kValueIds[CNasPropPage::kRowCount] = {
    CNasPropPage::kServerNameValueId, CNasPropPage::kStatusValueId, CNasPropPage::kModelValueId,
    CNasPropPage::kProcessorValueId,  CNasPropPage::kMemoryValueId, CNasPropPage::kSerialValueId,
    CNasPropPage::kFirmwareValueId,   CNasPropPage::kUptimeValueId};
// Row indexes m_labels, m_values and m_texts as well as the tables above; its eight entries must
// match their order.
enum Row { kRowName, kRowStatus, kRowModel, kRowCpu, kRowMemory, kRowSerial, kRowFirmware, kRowUptime };

// Column header texts and unscaled widths, both indexed by column. OnInitDialog reads four columns
// from each table.
constexpr int kColumnTextIds[] = {textid::kColumnName, textid::kColumnStatus, textid::kColumnIpv4Address,
                                  textid::kColumnMacAddress};
constexpr int kColumnWidths[] = {120, 75, 150, 200};

const QColor kBackground(0xF0, 0xF0, 0xF0);
const QColor kBoxBorder(0xA1, 0xA1, 0xA1);
// kInitButtonSize is used unscaled in PlaceInitButton, unlike the ScaleSize positions. In Layout,
// kMaxLabelWidth is the least label width, while kMaxValueWidth and kMaxRowHeight are caps.
constexpr int kInitButtonSize = 18;
constexpr int kMaxLabelWidth = 117;
constexpr int kMaxValueWidth = 348;
constexpr int kMaxRowHeight = 24;

// Server texts: no control or invisible format character reaches the screen.
QString Text(const std::string& utf8) {
  return QString::fromStdString(ShownText(utf8));
}

// Any status other than the three named ones shows the unknown text.
QString StatusText(int status) {
  switch (status) {
    case kNasStatusUninitialized:
      return LoadLangString(textid::kStateUninitialized);
    case kNasStatusNotReady:
      return LoadLangString(textid::kStateNotReady);
    case kNasStatusReady:
      return LoadLangString(textid::kStateReady);
    default:
      return LoadLangString(textid::kStateUnknown);
  }
}

// Plain text format makes characters in server strings show literally rather than as rich-text
// markup. The label's parent owns it.
QLabel* MakeLabel(QWidget* parent, int id) {
  auto* label = new QLabel(parent);
  SetDlgCtrlID(label, id);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// A blank page has no host id, so ReadServer fails for it and its values are set to dashes in
// OnInitDialog.
CNasPropPage::CNasPropPage(CNasKernel& kernel, QWidget* parent)
    : CBasePropPage(kTemplateId, 0, parent), m_kernel(kernel), m_kind(kBlankPage) {
  setAccessibleName(LoadLangString(textid::kServer));
}

// The title comes from the kernel at construction. When the kernel does not list the host,
// SetTitle is not called here.
CNasPropPage::CNasPropPage(CNasKernel& kernel, const QString& hostId, QWidget* parent)
    : CBasePropPage(kTemplateId, 0, parent), m_kernel(kernel), m_kind(kServerPage), m_strHostId(hostId) {
  T_NAS_CONF nas{};
  if (ReadServer(nas)) SetTitle(Text(NasString(nas, kNasFieldServerName)));
}

CNasPropPage::~CNasPropPage() = default;

// Only the blank page's accessible name is reset here; a server page's accessible name is left
// untouched.
void CNasPropPage::SetTitle(const QString& title) {
  m_strTitle = title;
  SetCaption(title);
  if (m_kind == kBlankPage) setAccessibleName(LoadLangString(textid::kServer));
}

// The kind test short-circuits, so a blank page never asks the kernel. `nas` is only meaningful
// when this returns true.
bool CNasPropPage::ReadServer(T_NAS_CONF& nas) const {
  return m_kind == kServerPage && m_kernel.FindNasConf(m_strHostId.toStdString(), nas);
}

// Creates every control. It must run before Layout, SetValue, FillValues or PlaceInitButton, which
// all dereference these pointers. The init button starts hidden and only PlaceInitButton shows it.
void CNasPropPage::Build() {
  SetBackgroundColor(kBackground);
  m_pSystemHeader = MakeLabel(this, kSystemHeaderId);
  m_pNetworkHeader = MakeLabel(this, kNetworkHeaderId);
  for (QLabel* header : {m_pSystemHeader, m_pNetworkHeader}) {
    header->setAlignment(Qt::AlignCenter);
    // The header covers the box's top line, as a group box title does.
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, kBackground);
    header->setPalette(pal);
  }
  m_pModelPicture = MakeLabel(this, kModelPictureId);
  for (int row = 0; row < kRowCount; ++row) {
    m_labels[row] = MakeLabel(this, kLabelIds[row]);
    m_values[row] = MakeLabel(this, kValueIds[row]);
    m_values[row]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_texts[row] = QStringLiteral("-");
  }
  m_pInitButton = new CBaseButton(this);
  SetDlgCtrlID(m_pInitButton, kInitButtonId);
  m_pInitButton->hide();
  connect(m_pInitButton, &QPushButton::clicked, this, [this] { emit initializeRequested(m_strHostId); });
  m_pInterfaces = new CBaseListCtrl(this);
  SetDlgCtrlID(m_pInterfaces, kInterfaceListId);
  // Made while the page may be showing already: controls of a visible page show themselves.
  for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (control != m_pInitButton) control->show();
}

// Order matters here. Layout measures the header texts with m_headerFont and the label texts, so
// both fonts and texts are set before Layout runs.
bool CNasPropPage::OnInitDialog() {
  CBasePropPage::OnInitDialog();
  Build();
  const QFont ui = font();
  m_headerFont = ui;
  // pointSizeF() is -1 for a font sized in pixels, in which case the header becomes 12 points; a
  // 9-point UI font gives an 11-point header.
  m_headerFont.setPointSizeF((ui.pointSizeF() > 0 ? ui.pointSizeF() : 10) + 2);
  m_pSystemHeader->setFont(m_headerFont);
  m_pNetworkHeader->setFont(m_headerFont);
  m_pSystemHeader->setText(LoadLangString(textid::kSystem));
  m_pNetworkHeader->setText(LoadLangString(textid::kNetwork));

  // One read of the server for the whole first fill.
  T_NAS_CONF nas{};
  // For a blank page, or a server the kernel does not list, the model is empty and the picture's
  // accessible name falls back to the model label's text.
  m_bKnown = ReadServer(nas);
  const QString model = m_bKnown ? Text(NasString(nas, kNasFieldModel)) : QString();
  QPixmap picture;
  LoadResourceImage(picture, quorvix::GetSkinImageId(SkinModelSlot(model)), 0, 0);
  m_pModelPicture->setPixmap(picture);
  m_pModelPicture->setAccessibleName(model.isEmpty() ? LoadLangString(kLabelTextIds[kRowModel]) : model);

  m_pInitButton->SetButtonImages(
      quorvix::GetSkinImageId(kSlotInitButton), quorvix::GetSkinImageId(kSlotInitButtonHot),
      quorvix::GetSkinImageId(kSlotInitButton), quorvix::GetSkinImageId(kSlotInitButtonPressed));
  m_pInitButton->SetDrawBorder(false);
  m_pInitButton->SetCenterImage(true);
  m_pInitButton->SetDrawFocus(false);
  // 18 pixels leave no room for the caption: it is the tooltip and the accessible name.
  m_pInitButton->setToolTip(LoadLangString(textid::kStartInitializing));
  m_pInitButton->setAccessibleName(LoadLangString(textid::kStartInitializing));
  m_pInitButton->setCursor(Qt::PointingHandCursor);

  for (int row = 0; row < kRowCount; ++row) m_labels[row]->setText(LoadLangString(kLabelTextIds[row]));

  m_pInterfaces->SetExtendedStyle(CBaseListCtrl::kFullRowSelect | CBaseListCtrl::kHeaderDragDrop);
  for (int column = 0; column < 4; ++column)
    m_pInterfaces->InsertColumn(column, LoadLangString(kColumnTextIds[column]),
                                quorvix::ScaleSize(kColumnWidths[column]));
  m_pInterfaces->horizontalHeader()->setStretchLastSection(true);
  m_pInterfaces->setAccessibleName(LoadLangString(textid::kNetwork));
  // Rows on the page's background, as the design's transparent list shows them.
  QPalette pal = m_pInterfaces->palette();
  pal.setColor(QPalette::Base, kBackground);
  m_pInterfaces->setPalette(pal);

  Layout();
  // A server page the kernel does not know gets no values here; Refresh fills them once ReadServer
  // succeeds.
  if (m_kind == kServerPage) {
    if (m_bKnown) {
      FillValues(nas);
      FillInterfaceList(nas);
    }
  } else {
    for (int row = 0; row < kRowCount; ++row) SetValue(row, QStringLiteral("-"));
  }
  return true;
}

// QRect built from two points includes both corners. At scale 1 it spans 666 by 211 pixels, bottom
// at y 230.
QRect CNasPropPage::SystemBox() const {
  return QRect(QPoint(quorvix::ScaleSize(35), quorvix::ScaleSize(20)),
               QPoint(quorvix::ScaleSize(700), quorvix::ScaleSize(230)));
}

// At scale 1 this spans y 253 to 395, and the network header placed at y 248 overlaps the box's
// top line.
QRect CNasPropPage::NetworkBox() const {
  const int top = quorvix::ScaleSize(230) + quorvix::ScaleSize(23);
  return QRect(QPoint(quorvix::ScaleSize(35), top),
               QPoint(quorvix::ScaleSize(700), top + quorvix::ScaleSize(142)));
}

void CNasPropPage::Layout() {
  const QFontMetrics headerMetrics(m_headerFont);
  const auto placeHeader = [&](QLabel* header, QPoint at) {
    const int textHeight = headerMetrics.height();
    header->setGeometry(at.x(), at.y(), headerMetrics.horizontalAdvance(header->text()) + 2 * textHeight,
                        textHeight);
  };
  placeHeader(m_pSystemHeader, QPoint(quorvix::ScaleSize(45), quorvix::ScaleSize(15)));
  placeHeader(m_pNetworkHeader,
              QPoint(quorvix::ScaleSize(45), quorvix::ScaleSize(230) + quorvix::ScaleSize(23) - 5));

  // Rows as tall as the labels' text (at most 24 pixels and never taller than the box allows);
  // labels 117 pixels wide unless a language needs more for its longest label.
  int textHeight = 0, textWidth = 0;
  for (const QLabel* label : m_labels) {
    textHeight = std::max(textHeight, label->sizeHint().height());
    textWidth = std::max(textWidth, label->fontMetrics().horizontalAdvance(label->text()) + 12);
  }
  const QRect system = SystemBox();
  const int top = quorvix::ScaleSize(32);
  // At scale 1 this gives (230 - 4 - 32 + 5) / 8 - 5 = 199 / 8 - 5 = 24 - 5 = 19, so the eight
  // rows at a pitch of h + 5 end by y 219, inside the box.
  const int room = (system.bottom() - 4 - top + 5) / kRowCount - 5;
  const int h = std::max(1, std::min({textHeight, kMaxRowHeight, room}));
  const int labelX = quorvix::ScaleSize(266);
  // Examples: a longest label of 150 gives 150, 220 gives 180 at scale 1, and 90 gives 117.
  const int w = std::max(kMaxLabelWidth, std::min(textWidth, quorvix::ScaleSize(180)));
  const int valueX = labelX + w;
  // At scale 1 with w = 117, the value starts at x 383 and gets 700 - 8 - 383 = 309 pixels, below
  // the 348 cap.
  m_nValueWidth = std::min(kMaxValueWidth, system.right() - 8 - valueX);
  int y = top;
  for (int row = 0; row < kRowCount; ++row) {
    m_labels[row]->setGeometry(labelX, y, w, h);
    m_values[row]->setGeometry(valueX, y, m_nValueWidth, h);
    y += h + 5;
  }

  const QPixmap picture = m_pModelPicture->pixmap();
  // Without a picture the label still takes an unscaled 200 by 180 area.
  const QSize pictureSize = picture.isNull() ? QSize(200, 180) : picture.deviceIndependentSize().toSize();
  m_pModelPicture->setGeometry(quorvix::ScaleSize(40), m_pSystemHeader->geometry().bottom() + 1 + 5,
                               pictureSize.width(), pictureSize.height());

  // At scale 1 the list starts at y 283, 30 pixels below the network box's top, and is 630 by 100.
  const int listTop = quorvix::ScaleSize(20) + quorvix::ScaleSize(230) + quorvix::ScaleSize(23) + 10;
  m_pInterfaces->setGeometry(quorvix::ScaleSize(35) + 15, listTop, quorvix::ScaleSize(700) - 70,
                             quorvix::ScaleSize(142) - 42);
  // The button follows the status value's geometry; FillValues narrows that label later and places
  // the button again.
  PlaceInitButton();
}

void CNasPropPage::SetValue(int row, const QString& text) {
  m_texts[row] = text;
  QLabel* label = m_values[row];
  // A long value ends in an ellipsis inside the box; assistive tools get it whole.
  const int width = row == kRowStatus ? m_nValueWidth : label->width();
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width)));
  label->setAccessibleName(text);
}

void CNasPropPage::FillValues(const T_NAS_CONF& nas) {
  SetValue(kRowName, Text(NasString(nas, kNasFieldServerName)));
  SetValue(kRowModel, Text(NasString(nas, kNasFieldModel)));
  SetValue(kRowCpu, Text(NasString(nas, kNasFieldCpu)));
  // Memory is shown as a number followed directly by MB, with no space.
  SetValue(kRowMemory, QString::number(NasValue(nas, kNasFieldMemoryMb)) + QStringLiteral("MB"));
  SetValue(kRowSerial, Text(NasString(nas, kNasFieldSerial)));
  SetValue(kRowFirmware, Text(NasString(nas, kNasFieldFwVersion)));
  SetValue(kRowUptime, Text(NasString(nas, kNasFieldUptime)));

  const int status = NasStatus(nas);
  SetValue(kRowStatus, StatusText(status));
  m_bUninitialized = status == kNasStatusUninitialized;
  QLabel* statusLabel = m_values[kRowStatus];
  // The palette is taken from the page each time, so a server that leaves the uninitialized state
  // gets the default text colour back.
  QPalette pal = palette();
  if (m_bUninitialized) pal.setColor(QPalette::WindowText, kUninitializedColor);
  statusLabel->setPalette(pal);
  // The status value is as wide as its text, so the button can sit right beside it.
  const QRect g = statusLabel->geometry();
  statusLabel->setGeometry(
      g.x(), g.y(),
      std::min(m_nValueWidth, statusLabel->fontMetrics().horizontalAdvance(statusLabel->text()) + 5),
      g.height());
  PlaceInitButton();
}

void CNasPropPage::PlaceInitButton() {
  const QRect status = m_values[kRowStatus]->geometry();
  // The button sits 10 pixels right of the status text and is centred on its row; for a 19-pixel
  // row its top is row top + (19 - 18) / 2 = row top.
  m_pInitButton->setGeometry(status.right() + 1 + 10, status.top() + (status.height() - kInitButtonSize) / 2,
                             kInitButtonSize, kInitButtonSize);
  m_pInitButton->setVisible(m_kind == kServerPage && m_bUninitialized);
}

void CNasPropPage::FillInterfaceList(const T_NAS_CONF& nas) {
  // The list is cleared and rebuilt in ListedNetifs order. Each entry's position is looked up by
  // number and type before its fields are read.
  m_pInterfaces->DeleteAllItems();
  for (const T_NETIF_REF& ref : ListedNetifs(nas)) {
    const int position = FindNetif(nas.tInfo, ref.nNumber, ref.nType);
    const int state = NetifValue(nas, position, kNetifFieldWebState);
    if (state == 3) continue;  // no link
    const int row = m_pInterfaces->InsertItem(m_pInterfaces->GetItemCount(),
                                              Text(NetifString(nas, position, kNetifFieldDisplayName)));
    // State 2 shows ready, 1 shows not ready, and any other remaining state shows unknown.
    m_pInterfaces->SetItemText(row, 1,
                               LoadLangString(state == 2   ? textid::kStateReady
                                              : state == 1 ? textid::kStateNotReady
                                                           : textid::kStateUnknown));
    m_pInterfaces->SetItemText(row, 2, Text(NetifString(nas, position, kNetifFieldCurIp)));
    m_pInterfaces->SetItemText(row, 3, Text(NetifString(nas, position, kNetifFieldMac)).toUpper());
  }
}

void CNasPropPage::Refresh() {
  // Pages that report not initialized are skipped; the controls this fills exist only after Build.
  if (!IsInitialized()) return;
  platform::Trace("Refresh server page");
  T_NAS_CONF nas{};
  m_bKnown = ReadServer(nas);
  // A server the kernel does not list any more keeps what the page showed.
  if (m_bKnown) {
    FillValues(nas);
    FillInterfaceList(nas);
    SetTitle(Text(NasString(nas, kNasFieldServerName)));
  }
  update();
}

bool CNasPropPage::OnSetActive() {
  // The blank page's empty host id clears the selection.
  m_kernel.SetSelectedHostId(m_strHostId.toStdString());
  return CBasePropPage::OnSetActive();
}

void CNasPropPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  for (const QRect& box : {SystemBox(), NetworkBox()}) {
    painter.fillRect(box, kBackground);
    painter.setPen(kBoxBorder);
    // The one-pixel inset keeps the border inside the box's inclusive rectangle; the headers'
    // filled backgrounds cover part of the top line.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
  }
}

}  // namespace quorvix
