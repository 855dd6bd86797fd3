#include "ui/mainform.h"

#include "ui/imagelist.h"

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), imageListSmallFolders_(new TImageList(this)) {}

TMainForm::~TMainForm() = default;

void TMainForm::ProcessMessages() {}
int TMainForm::MapIconIndex(int index) { return index; }
void TMainForm::SetEnabled(bool enabled) { setEnabled(enabled); }
bool TMainForm::Enabled() const { return isEnabled(); }
void TMainForm::SetBrowseState(int state) { State = state; }
void TMainForm::ApplyOptions() {}
void TMainForm::UpdateCaption() {}
void TMainForm::SetViewStyle(int style) { ViewStyle = style; }
void TMainForm::MenuDriveClick() {}
void TMainForm::MenuFindClick() {}
void TMainForm::MenuHelpTopicsClick() {}
void TMainForm::SetEmailRecoveryEnabled(bool) {}
void TMainForm::FocusTreeLeft() {}
void TMainForm::SelectTreeLeftNode(ITreeNode*) {}
void TMainForm::ExpandTreeLeftNode(ITreeNode*) {}
void TMainForm::ShowSearchResults() {}
