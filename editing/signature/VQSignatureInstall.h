#pragma once
// Registers the signature pad ("VQAddSignVC": vqfile, currentIndex,
// viewFrame [x, y, w, h]) and the placement ("VQFileAddSignVC": vqFile,
// currentIndex, signResult as a VQSignResultHolder).
void installSignatureScreens();
