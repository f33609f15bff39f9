#pragma once
// Grading of live-scanned fingers with NFIQ (1 best .. 5 worst), the texts
// of grades and results, the average grade and the grade list.

#include "biometrics/wsq/wsq.h"

#include <QString>
#include <QStringList>

#include <array>

namespace kez {

// Result codes of a grading (FingerStatus).
inline constexpr int kCalificada = 0;
inline constexpr int kImagenVacia = 1;
inline constexpr int kFaltanMinucias = 2;
inline constexpr int kFaltaBiblioteca = -1;
inline constexpr int kFaltaImagen = -2;
inline constexpr int kFaltaMemoria = -3;
inline constexpr int kSinCalificar = 15;

// Quality value of no finger at all, and of an average with no graded finger.
inline constexpr int kCalidadNinguna = 0;
inline constexpr int kCalidadSinImpresiones = 9;

// What the capture knows of one finger.
struct EstadoDedo {
    int quality = kCalidadNinguna;  // FingerQuality
    int status = kSinCalificar;     // FingerStatus
};
using Dedos = std::array<EstadoDedo, 10>;

// The grading and WSQ libraries are part of the program: loading cannot
// fail. The flags stay so callers read them as before.
bool LoadQualityLibrary();
bool LoadWsqLibrary();
bool QualityLibraryLoaded();
bool WsqLibraryLoaded();

// Fetching the quality library over the network would run downloaded code
// unchecked; the grading is built in, so this never downloads: false.
bool FetchQualityLibrary();

// Grades an 8-bit grey picture (rows top first) on its columns up to the
// last multiple of 4. Returns the result code; quality receives the grade
// 1..5 when the grading ran (codes 0, 1 and 2).
int GradeFinger(const wsq::Image& picture, int& quality);

QString textoResultado(int status);
QString textoCalidad(int quality);
// "2 (Muy buena)", "5 (Mala, Faltan minucias)".
QString textoGrado(const EstadoDedo& dedo);
// Whole-number mean of the graded fingers' quality; 9 when none is graded.
int promedioCalidad(const Dedos& dedos);

// Finger names 1..10; "Desconocido" for any other number.
QString nombreDedo(int n);

// What the grade list window shows while ShowGradeList fills it.
class VistaCalidad {
public:
    virtual ~VistaCalidad() = default;
    virtual void iniciar(const QString& titulo, int maximo) = 0;  // caption, progress 0..maximo, shown
    virtual void lineas(const QStringList& texto) = 0;            // whole text
    virtual void progreso(int posicion) = 0;
    virtual void estado(const QString& texto) = 0;
};

// Fills the list (title, average, the ten fingers in order) and returns the average.
int ShowGradeList(const QString& title, const Dedos& dedos, VistaCalidad& vista);

}  // namespace kez
