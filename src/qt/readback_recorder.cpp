#include "qt/readback_recorder.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <optional>
#include <utility>

#include "qt/remembered_settings.h"

namespace motavik::qt {

namespace {

constexpr const char* kMessageCaption = "Record readbacks";
constexpr const char* kFileFilter = "CSV Files(*.csv)|*.csv|All Files(*.*)|*.*||";
constexpr const char* kCloseQuestion = "A recording is running. Stop it and close the window?";
constexpr std::size_t kYes = 0;
constexpr std::size_t kNo = 1;

// A label that takes the room it is given and no more, ending its text with
// "..." when that is too narrow (the tooltip holds the whole file name), so
// a long file name does not widen the window.
class ElidedLabel : public QLabel {
 public:
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
  // As wide as its text where there is room: cut only where there is not.
  QSize sizeHint() const override { return QLabel::sizeHint(); }

 protected:
  // text() stays whole and is shortened at painting for the width of that moment, so a resize
  // needs no extra work. Eliding in the middle keeps both ends readable: during a recording,
  // "Recording to" and the row count.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, static_cast<int>(alignment()),
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
  }
};

QString Rows(int n) {
  return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n);
}

}  // namespace

ReadbackRecorder::ReadbackRecorder(ControlSurface& dialogs, int ownerDialog, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), ownerDialog_(ownerDialog) {
  button_ = new QPushButton;
  // Not auto-default: taking the focus does not make it the window's default
  // button in place of SET (Enter on it still presses it, through the window).
  button_->setAutoDefault(false);
  status_ = new ElidedLabel;
  status_->setTextFormat(Qt::PlainText);
  status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  status_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Read once here; from then on start() keeps folder_ and the stored setting equal.
  folder_ = remembered::kRecorderFolder.read().toStdString();
  connect(button_, &QPushButton::clicked, this, [this] {
    if (isRecording()) {
      stop();
    } else {
      askAndStart();
    }
  });
  // The layout is installed on this widget, so addWidget() makes the button and the label its
  // children and Qt deletes them with it.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(button_);
  row->addWidget(status_, 1);
  showState();
}

ReadbackRecorder::~ReadbackRecorder() { close(); }

QString ReadbackRecorder::DefaultFileName(const QDateTime& time) {
  // Running from year to second, the names sort by time; the time has no colons, which Windows
  // does not allow in a file name.
  return QStringLiteral("q7215-readbacks-%1.csv").arg(time.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

void ReadbackRecorder::askAndStart() {
  FileDialogRequest request;
  request.ownerDialog = ownerDialog_;
  request.startFolder = folder_;
  request.filter = kFileFilter;
  request.defaultExtension = "csv";
  request.initialName = DefaultFileName(QDateTime::currentDateTime()).toStdString();
  // start() replaces what the file held, so the question has to be put here, before the path is
  // passed on.
  request.confirmOverwrite = true;
  const std::optional<std::string> path = dialogs_.AskSaveFileName(request);
  if (path) start(QString::fromStdString(*path));
}

bool ReadbackRecorder::start(const QString& path) {
  // Starting during a recording ends that one first; the count then begins again at 0 for the new
  // file.
  close();
  rows_ = 0;
  FileResult result = file_.Open(path.toStdString());
  if (result.ok) result = file_.AppendLine(ReadbackCsvHeader());
  if (!result.ok) {
    // The header can fail after the file was opened, so close before showState(), which would
    // otherwise report a running recording. The cleared name brings the status back to "Not
    // recording".
    close();
    name_.clear();
    showState();
    message(tr("Cannot record to %1: %2").arg(path, QString::fromStdString(result.error)));
    return false;
  }
  name_ = path;
  // Reached only on success, so a folder that could not be written to is not remembered. The
  // absolute path stays right when the next run starts in another directory.
  folder_ = QFileInfo(path).absolutePath().toStdString();
  remembered::kRecorderFolder.write(QString::fromStdString(folder_));
  showState();
  return true;
}

void ReadbackRecorder::stop() {
  if (!isRecording()) return;
  close();
  showState();
}

bool ReadbackRecorder::mayClose() {
  if (!isRecording()) return true;
  Question question;
  question.ownerDialog = ownerDialog_;
  question.caption = kMessageCaption;
  question.text = kCloseQuestion;
  // kYes and kNo are positions in this list; reordering the answers means changing both constants.
  question.answers = {"Yes", "No"};
  question.defaultAnswer = kNo;
  question.cancelAnswer = kNo;
  if (dialogs_.Ask(question) != kYes) return false;
  stop();
  return true;
}

void ReadbackRecorder::append(const ReadbackRecord& record) {
  if (!isRecording()) return;
  if (const FileResult written = file_.AppendLine(ReadbackCsvRow(record)); !written.ok) {
    const QString reason = QString::fromStdString(written.error);
    close();
    showState();
    // Rows come from inside a polling tick: the message waits until the tick
    // has ended, so its dialog cannot run another tick in the middle of this one.
    const QString text = tr("Recording to %1 stopped after %2: %3").arg(name_, Rows(rows_), reason);
    // The text is finished before queuing, because a new start() could change name_ and rows_
    // before it is shown. With `this` as context, Qt drops the call if the recorder is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this, text] { message(text); }, Qt::QueuedConnection);
    return;
  }
  // Counted after the write succeeded: when the 13th row fails, the message says "after 12 rows".
  ++rows_;
  showState();
}

void ReadbackRecorder::hideEvent(QHideEvent* event) {
  stop();
  QWidget::hideEvent(event);
}

void ReadbackRecorder::close() { file_.Close(); }

void ReadbackRecorder::showState() {
  const QString file = QFileInfo(name_).fileName();
  button_->setText(isRecording() ? tr("Stop recording") : tr("Record..."));
  if (isRecording()) {
    status_->setText(tr("Recording to %1: %2").arg(file, Rows(rows_)));
  } else if (!name_.isEmpty()) {
    status_->setText(tr("Recorded %1 to %2").arg(Rows(rows_), file));
  } else {
    status_->setText(tr("Not recording"));
  }
  status_->setToolTip(name_);
}

void ReadbackRecorder::message(const QString& text) {
  dialogs_.ShowMessage(ownerDialog_, text.toStdString(), kMessageCaption);
}

}  // namespace motavik::qt
