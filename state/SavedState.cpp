#include "ui/MainUnit.h"

void TMainForm::FormCreate()
{
    IsDragging = false;
    InitAudio();
}

void TMainForm::FormShow()
{
    if (!m_commandLineFile.isEmpty())
        AddSingleToPlayList();
}

void TMainForm::FormClose() { releaseAudio(); }
