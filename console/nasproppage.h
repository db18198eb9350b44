// SPDX-License-Identifier: GPL-3.0-or-later
// CNasPropPage: the information page of one server, shown right of the server list: a "System"
// box with the model's picture, the server's name, status, model, processor, memory, serial
// number, firmware version and uptime, and a "Network" box listing its interfaces. One page
// exists per known server (kind 1); the blank page (kind 0) stands for "no server" and shows
// the boxes with "-" values. Activating a page makes its server the kernel's selected server,
// which every command of the main view acts on; the blank page so clears the selection.
//
// A page is cheap until it is first shown: its controls are made then (a scan may add a hundred
// pages, of which the user looks at a few). Every fill reads the server once, as one snapshot.
//
// Everything the server reports is shown as plain text: a name is never read as markup.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <array>

#include "kernel/nasconf.h"
#include "widgets/basebutton.h"
#include "widgets/baselistctrl.h"
#include "widgets/baseproppage.h"

namespace quorvix {

class CNasKernel;

class CNasPropPage : public CBasePropPage {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 114;
  enum Kind { kBlankPage = 0, kServerPage = 1 };

  // Control ids.
  static constexpr int kSystemHeaderId = 1132;
  static constexpr int kNetworkHeaderId = 1134;
  static constexpr int kModelPictureId = 1133;
  static constexpr int kInitButtonId = 1089;
  static constexpr int kInterfaceListId = 1010;
  static constexpr int kServerNameValueId = 1009;
  static constexpr int kStatusValueId = 1011;
  static constexpr int kModelValueId = 1012;
  static constexpr int kProcessorValueId = 1018;
  static constexpr int kMemoryValueId = 1019;
  static constexpr int kSerialValueId = 1020;
  static constexpr int kFirmwareValueId = 1021;
  static constexpr int kUptimeValueId = 1022;
  static constexpr int kRowCount = 8;

  // The status value's colour while the server is not initialised.
  static inline const QColor kUninitializedColor{0xFF, 0x99, 0x33};

  // The blank page.
  explicit CNasPropPage(CNasKernel& kernel, QWidget* parent = nullptr);
  // The page of a server; its title is the server's current name.
  CNasPropPage(CNasKernel& kernel, const QString& hostId, QWidget* parent = nullptr);
  ~CNasPropPage() override;

  Kind GetKind() const { return m_kind; }
  QString GetHostId() const { return m_strHostId; }
  // The server name at the last add or refresh: the page caption and the list item's text.
  QString GetTitle() const { return m_strTitle; }
  void SetTitle(const QString& title);
  // Whether the kernel listed the server at the last fill.
  bool IsServerKnown() const { return m_bKnown; }

  // Refills the values and the interface list from the kernel and takes the server's current
  // name as the title. Nothing before the page has been shown once.
  void Refresh();

  // The controls below exist once the page has been shown (null before).
  // The value of a row as shown (for tests and assistive tools): 0 server name ... 7 uptime.
  QLabel* GetValueLabel(int row) const { return m_values[row]; }
  CBaseButton* GetInitButton() const { return m_pInitButton; }
  CBaseListCtrl* GetInterfaceList() const { return m_pInterfaces; }
  QLabel* GetModelPicture() const { return m_pModelPicture; }
  bool IsStatusHighlighted() const { return m_bUninitialized; }

 signals:
  // The "Start Initializing" button: the main view runs the initialisation wizard.
  void initializeRequested(const QString& hostId);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Build();
  void Layout();
  // The server's current record; false when the kernel does not list it.
  bool ReadServer(T_NAS_CONF& nas) const;
  void FillValues(const T_NAS_CONF& nas);
  void FillInterfaceList(const T_NAS_CONF& nas);
  void SetValue(int row, const QString& text);
  void PlaceInitButton();
  // The System box and the Network box, in page coordinates.
  QRect SystemBox() const;
  QRect NetworkBox() const;

  CNasKernel& m_kernel;
  const Kind m_kind;
  const QString m_strHostId;
  QString m_strTitle;
  bool m_bKnown = false;
  bool m_bUninitialized = false;
  QFont m_headerFont;

  QLabel* m_pSystemHeader = nullptr;
  QLabel* m_pNetworkHeader = nullptr;
  QLabel* m_pModelPicture = nullptr;
  std::array<QLabel*, kRowCount> m_labels{};
  std::array<QLabel*, kRowCount> m_values{};
  std::array<QString, kRowCount> m_texts;  // the values whole (a label may show them cut)
  CBaseButton* m_pInitButton = nullptr;
  CBaseListCtrl* m_pInterfaces = nullptr;
  int m_nValueWidth = 0;
};

}  // namespace quorvix
