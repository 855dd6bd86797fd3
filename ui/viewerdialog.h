// The file viewer: shows a found file before it is saved, as a picture, as
// a document an external converter turned into text, as HTML or rich text,
// as plain text or as a hex dump. It reads the found file through its
// read-only stream; the only thing it writes is a temporary copy for a
// converter, after the user agreed, in the program's private temporary
// folder. Nothing it shows can run code or read other local files.
#pragma once

#include <QDialog>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "core/converters.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTextEdit;
class THexDump;
class TPictureView;
class TStream;

// The pages of the viewer.
enum class TViewerPage { Text, Hex, Image };

class TViewerDialog : public QDialog {
 public:
  // Made once at start-up; reads the converters configuration files of the
  // user and of the program folder.
  explicit TViewerDialog(QWidget* parent = nullptr);
  ~TViewerDialog() override;

  // Shows the file by its type: picture, converted document, converted
  // picture, HTML, text, and at last the hex dump; the first that works
  // shows it. True when a view was shown.
  bool View(TStream& stream, const std::u16string& name);
  // Shows the file as text (rich text formatted, anything else plain with
  // NUL bytes as blanks). False when it could not be read.
  bool ViewAsText(TStream& stream, const std::u16string& name);
  // Shows the file in the hex dump. False when it could not be shown.
  bool ViewAsHex(TStream& stream, const std::u16string& name);

  // Asks whether a temporary copy may be written to the disk that holds
  // path; false without a path or when the user says No.
  static bool ConfirmTempFile(const std::string& path);

  // Replaces the converters (for tests and after the configuration changed).
  void SetConverters(TConverterList converters) { converters_ = std::move(converters); }
  const TConverterList& Converters() const { return converters_; }

  // Decodes the picture of stream fitted into the picture box and puts it on
  // page "image" without showing the dialog. False when no reader could
  // decode it.
  bool LoadPicture(TStream& stream, const std::u16string& name);

  // The most bytes the text page loads (16 MiB, and at most 4 Mi characters
  // of HTML); a larger file shows its beginning with a note that says so.
  // For tests.
  void SetTextLimit(int64_t bytes) { textLimit_ = bytes; }

  // What a view left for its page (read by tests while ShowModal runs).
  TViewerPage CurrentPage() const;
  // The note above the page when a conversion failed or only part of a file
  // is shown; hidden else.
  QLabel* PartialNote() const { return partialNote_; }
  QTextEdit* RichEdit() const { return richEdit1_; }
  THexDump* HexDump() const { return hexDump1_; }
  TPictureView* Image() const { return image1_; }
  QScrollArea* ScrollBox() const { return scrollBox1_; }
  // Toggles the picture between fitting the box and its natural size (a
  // click on the picture).
  void Image1Click();

 protected:
  // Shows the dialog modally on the page selected; tests put their own here.
  virtual void ShowModal();
  void showEvent(QShowEvent* event) override;

 private:
  // The steps of View; each returns true when it showed the file.
  bool ShowPicture(TStream& stream, const std::u16string& name);
  bool ShowConvertedDocument(TStream& stream, const std::u16string& name);
  bool ShowConvertedPicture(TStream& stream, const std::u16string& name);
  bool ShowHtml(TStream& stream);
  // Writes stream into a new file in a conversion folder of the private
  // temporary folder and runs the converters on it, on a thread of their
  // own while the progress window with its Cancel button is shown; an
  // empty result when the copy could not be made.
  TConversionResult ConvertCopy(TStream& stream, const std::u16string& name, bool pictures);
  // Reads the beginning of stream for the text page, up to the text limit,
  // and shows or hides the note that the view is partial.
  std::string ReadTextPage(TStream& stream);
  // Clears the text page and sets its font.
  void PrepareText();
  // Loads data as rich text when it is rich text, else as plain text.
  void LoadTextData(const std::string& data);
  // The first text-limit bytes of a converter's output (freeing data); the
  // partial note says when there were more.
  std::string LimitText(std::vector<uint8_t>&& data);
  // Loads HTML as formatted text, up to the limits of the page; the note
  // says when the rest was left out.
  void LoadHtmlData(TStream& stream);
  // Empties the text page after a view and gives its memory back.
  void ReleaseText();
  // Shows the notes of the view above the page, or hides their place.
  void ShowNotes();
  // Remembers, for the note, which converter failed on the file.
  void NoteConversionFailure(const TConversionResult& result);
  // The size a picture is fitted into: the picture box's.
  QSize PictureBox() const;
  void SetPage(TViewerPage page);
  void SetCaption(const char* english, const std::u16string& name);
  void ShowImage(const QImage& image);

  QStackedWidget* notebook1_ = nullptr;
  QTextEdit* richEdit1_ = nullptr;
  THexDump* hexDump1_ = nullptr;
  QScrollArea* scrollBox1_ = nullptr;
  TPictureView* image1_ = nullptr;
  QLabel* partialNote_ = nullptr;
  // The notes it shows: a failed conversion, and that the text is partial.
  QString failureText_;
  QString partialText_;
  TConverterList converters_;
  int64_t textLimit_;
  // The picture shown, to decode it at its natural size when asked.
  TStream* pictureStream_ = nullptr;
  std::string pictureName_;
  bool pictureScaled_ = false;
};

// The file viewer that start-up makes; nullptr before and in tests.
extern TViewerDialog* ViewerDialog;
