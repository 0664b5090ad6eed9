#include "qt/window_builder.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qt/demand_entry.h"
#include "qt/panel_style.h"
#include "qt/panel_widgets.h"
#include "qt/qt_control_surface.h"

namespace motavik::qt {

namespace {

using layout::Cell;
using layout::Item;

constexpr int kBlockGap = 18;           // pixels between the blocks of one grid
// At 16 groups a line, 49 bytes fill three lines and leave one byte for a fourth.
constexpr int kEchoLines = 4;           // a 49-byte reply wraps into about four lines
constexpr int kEchoGroupsPerLine = 16;  // "XX " groups on one line of the echo
constexpr int kMaxEditLength = 7;
constexpr QSize kPictureSize{176, 48};

// Where the next cell of a table goes. Containers are made as they are first
// needed, so a table may start with cells and leave the framing out.
class Builder {
 public:
  Builder(QWidget& window, int dialog, const BuildContext& context)
      : window_(window), dialog_(dialog), context_(context) {
    // This installs the layout on the window. A widget holds one layout at a time, so the window
    // has to arrive without one.
    root_ = new QVBoxLayout(&window);
  }

  void Add(const Item& item) {
    switch (item.cell) {
      case Cell::kBand: NewBand(); break;
      case Cell::kColumn: NewColumn(); break;
      case Cell::kGroup: NewGroup(item.text); break;
      case Cell::kGrid: NewGrid(); break;
      case Cell::kBlock: NewBlock(); break;
      // Without an open grid this has no lasting effect, as NewGrid() sets row_ back to 0.
      case Cell::kNewRow: ++row_; col_ = 0; break;
      case Cell::kSpring: Spring(); break;
      case Cell::kStretch: Place(nullptr, 1, /*stretch=*/true); break;
      case Cell::kGap: Place(nullptr, item.span); break;
      default: PlaceNamed(MakeWidget(item), item); break;
    }
  }

 private:
  // ---- Containers ---------------------------------------------------------
  void NewBand() {
    band_ = new QHBoxLayout;
    root_->addLayout(band_);
    // Were these kept, the next cell would still go into the previous band.
    column_ = nullptr;
    group_ = nullptr;
    grid_ = nullptr;
  }
  void NewColumn() {
    if (!band_) NewBand();
    column_ = new QVBoxLayout;
    band_->addLayout(column_);
    group_ = nullptr;
    grid_ = nullptr;
  }
  void NewGroup(const std::string& title) {
    if (!column_) NewColumn();
    group_ = new QVBoxLayout;
    // A group without a title is a bare layout: it starts a fresh grid below the last group but
    // draws no frame.
    if (title.empty()) {
      column_->addLayout(group_);
    } else {
      auto* box = new PanelGroupBox(QString::fromStdString(title));
      box->setLayout(group_);
      column_->addWidget(box);
    }
    grid_ = nullptr;
  }
  void NewGrid() {
    if (!group_) NewGroup({});
    grid_ = new QGridLayout;
    group_->addLayout(grid_);
    row_ = col_ = offset_ = 0;
    lastColumn_ = -1;
  }
  // Starts a further set of columns to the right, again from row 0, so the blocks share row
  // heights. If the widest row so far ended in column 1, offset_ becomes 3 and column 2 is the
  // gap.
  void NewBlock() {
    if (!grid_) NewGrid();
    offset_ = lastColumn_ + 2;
    grid_->setColumnMinimumWidth(offset_ - 1, kBlockGap);
    row_ = col_ = 0;
  }
  // The stretch takes the band's spare width, pushing what follows to the right. The column is
  // closed because the next cell has to stand on the far side of the stretch.
  void Spring() {
    if (!band_) NewBand();
    band_->addStretch(1);
    column_ = nullptr;
    group_ = nullptr;
    grid_ = nullptr;
  }

  void Place(QWidget* widget, int span, bool stretch = false) {
    // With nothing open, this one call makes the grid, an untitled group, a column and a band,
    // each asking for its parent.
    if (!grid_) NewGrid();
    const int column = offset_ + col_;
    // A check box keeps its own size, centred under what stands above it.
    const Qt::Alignment align = qobject_cast<QCheckBox*>(widget) ? Qt::AlignHCenter : Qt::Alignment();
    if (widget) grid_->addWidget(widget, row_, column, 1, span, align);
    if (stretch) grid_->setColumnStretch(column, 1);
    col_ += span;
    // Rows differ in length, so the widest is kept; a short last row must not let NewBlock()
    // overlap a longer one above it.
    lastColumn_ = std::max(lastColumn_, column + span - 1);
  }

  // A caption names the control that follows it in its row.
  void PlaceNamed(QWidget* widget, const Item& item) {
    // Worked out before Place() moves col_ on. A caption in column 0 with span 1 stores 1, so a
    // control placed next in column 1 matches; a gap, a new row or another grid in between breaks
    // the match.
    const bool follows = lastCaption_ && lastCaptionGrid_ == grid_ && lastCaptionRow_ == row_ &&
                         lastCaptionColumn_ == offset_ + col_;
    Place(widget, item.span);
    if (!widget) return;
    if (item.cell == Cell::kCaption) {
      lastCaption_ = qobject_cast<QLabel*>(widget);
      lastCaptionGrid_ = grid_;
      lastCaptionRow_ = row_;
      lastCaptionColumn_ = offset_ + col_;
      return;
    }
    if (follows && item.control != ControlId{}) {
      // simplified() turns line breaks into spaces and drops the outer blanks, so "Current Sense
      // resistor\nRsense [mohm]: " becomes "Current Sense resistor Rsense [mohm]".
      QString name = lastCaption_->text().simplified();
      while (name.endsWith(QLatin1Char(':'))) name.chop(1);
      widget->setAccessibleName(name.trimmed());
      if (widget->focusPolicy() != Qt::NoFocus) lastCaption_->setBuddy(widget);
    }
    // A caption serves one control: a second one in the same row, such as a button after an edit
    // field, does not take its name.
    lastCaption_ = nullptr;
  }

  // ---- Widgets ------------------------------------------------------------
  QWidget* MakeWidget(const Item& item) {
    QWidget* widget = nullptr;
    switch (item.cell) {
      case Cell::kCaption:
      case Cell::kText: widget = MakeLabel(new QLabel, item); break;
      case Cell::kColouredText: {
        auto* label = new ColouredLabel;
        label->setColourQuery(ColourFor(item.control));
        if (context_.emphasis)
          label->setEmphasisQuery([emphasis = context_.emphasis, id = item.control] { return emphasis(id); });
        widget = MakeLabel(label, item);
        break;
      }
      case Cell::kList:
      case Cell::kColouredList: {
        auto* list = new TrackedComboBox;
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        if (item.cell == Cell::kColouredList) list->setColourQuery(ColourFor(item.control));
        widget = list;
        break;
      }
      case Cell::kEdit: {
        auto* edit = new QLineEdit;
        if (item.options & layout::kMaxLength7) edit->setMaxLength(kMaxEditLength);
        widget = edit;
        break;
      }
      case Cell::kButton:
      case Cell::kDefaultButton: {
        auto* button = new QPushButton(QString::fromStdString(item.text));
        button->setAccessibleName(QString::fromStdString(item.text).simplified());
        // Only a declared default button takes Enter; Qt would otherwise make
        // the first button of a window (even a hidden one) the default.
        button->setAutoDefault(item.cell == Cell::kDefaultButton);
        button->setDefault(item.cell == Cell::kDefaultButton);
        widget = button;
        break;
      }
      case Cell::kDemandList: return MakeDemandList(item);
      case Cell::kReadbackValue: {
        // Not a control: its text comes with the engine's view.
        auto* value = MakeLabel(new QLabel, item);
        value->setMinimumWidth(QFontMetrics(value->font()).horizontalAdvance(QStringLiteral("-0000.00 rpm")));
        value->setAccessibleName(QStringLiteral("value"));
        context_.surface.registerReadbackValue(item.control, value);
        return value;
      }
      case Cell::kCheckBox: widget = new QCheckBox; break;
      case Cell::kPicture: widget = MakePicture(); break;
      default: return nullptr;
    }
    if (item.options & layout::kHidden) widget->hide();
    if (item.options & layout::kDisabled) widget->setEnabled(false);
    if (item.control != ControlId{}) {
      if (item.control.dialog != dialog_)
        qWarning("motavik2: control %d of window %d placed in window %d", item.control.control,
                 item.control.dialog, dialog_);
      context_.surface.registerControl(item.control, widget);
    }
    return widget;
  }

  // The demand list, and beside it the demand typed as a number and the
  // demand in % of full scale.
  QWidget* MakeDemandList(const Item& item) {
    Item list = item;
    list.cell = Cell::kColouredList;
    auto* choices = qobject_cast<QComboBox*>(MakeWidget(list));
    auto* beside = new QWidget;
    auto* line = new QHBoxLayout(beside);
    line->setContentsMargins(0, 0, 0, 0);
    auto* percent = new QLabel;
    line->addWidget(choices);
    line->addWidget(new DemandEntry(*choices, *percent));
    line->addWidget(percent);
    return beside;
  }

  QLabel* MakeLabel(QLabel* label, const Item& item) {
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(item.text));
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    if (item.options & layout::kCentred) align = Qt::AlignCenter;
    if (item.options & layout::kRightAligned) align = Qt::AlignRight | Qt::AlignVCenter;
    if (item.options & layout::kTopAligned) align = Qt::AlignLeft | Qt::AlignTop;
    if (item.options & layout::kMonospace) label->setFont(PanelFixedFont(window_.font().pointSizeF()));
    const QFontMetrics metrics(label->font());
    if (item.options & layout::kFramed) {
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      label->setMargin(2);
      label->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("0x XXXX")));
    }
    if (item.options & layout::kWrapped) {
      label->setWordWrap(true);
      align = Qt::AlignLeft | Qt::AlignTop;
      label->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("XX ")) * kEchoGroupsPerLine);
      label->setMinimumHeight(metrics.lineSpacing() * kEchoLines);
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    label->setAlignment(align);
    return label;
  }

  QLabel* MakePicture() {
    auto* picture = new QLabel;
    const QIcon art(QStringLiteral(":/motavik2/picture.png"));
    picture->setPixmap(art.pixmap(kPictureSize, window_.devicePixelRatioF()));
    picture->setFixedSize(kPictureSize);
    return picture;
  }

  ColourQuery ColourFor(ControlId id) const {
    // An empty colour source is allowed and gives no colour.
    return [colours = context_.colours, id]() -> std::optional<QColor> {
      return colours ? colours(id) : std::nullopt;
    };
  }

  QWidget& window_;
  int dialog_;
  const BuildContext& context_;
  QVBoxLayout* root_ = nullptr;
  QHBoxLayout* band_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QVBoxLayout* group_ = nullptr;
  QGridLayout* grid_ = nullptr;
  int row_ = 0, col_ = 0, offset_ = 0, lastColumn_ = -1;
  QLabel* lastCaption_ = nullptr;
  QGridLayout* lastCaptionGrid_ = nullptr;
  int lastCaptionRow_ = -1, lastCaptionColumn_ = -1;
};

}  // namespace

void BuildWindowContents(QWidget& window, const layout::WindowLayout& table,
                         const BuildContext& context) {
  window.setWindowTitle(QString::fromStdString(table.caption));
  // The Builder lasts for this walk only. Layouts are attached to the window's tree before widgets
  // go into them, so the window owns what was built.
  Builder builder(window, table.dialog, context);
  for (const Item& item : table.items) builder.Add(item);
}

}  // namespace motavik::qt
