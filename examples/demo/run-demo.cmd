@echo off
rem examples\demo\run-demo.cmd - the demo with the programs of the Windows zip.
rem
rem Usage, from a command prompt: examples\demo\run-demo.cmd [OUTPUT_FOLDER]
rem
rem Makes the demo's five hydrograph tables (the CSV files beside this file,
rem written by hydrographs.awk) into hydrograph files with the zip's
rem bin\quelbrook-hyd.exe, and runs the zip's bin\quelbrook.exe on demo.par in
rem OUTPUT_FOLDER (by default quelbrook-demo in the current folder), asking
rem also for the CSV table and the chart page. Prints the console log (also in
rem console.txt there) and where the report, the table, the chart and the term
rem files are. The exit status is that of the first program that failed, else 0.
setlocal
set "here=%~dp0"
set "bin=%here%..\..\bin"
set "out=%~1"
if "%out%"=="" set "out=quelbrook-demo"
rem Each step is checked with "if errorlevel": some cmd of the emulators do
rem not take "||" after a built-in command.
if not exist "%out%\" mkdir "%out%"
if errorlevel 1 exit /b 1
for %%f in (demo.par points.txt) do (
  copy /y "%here%%%f" "%out%\%%f" >nul
  if errorlevel 1 exit /b 1
)
rem Times are in days (time-unit code 4), flows in cubic feet per day.
for %%c in (reference upland valley mound lining) do (
  "%bin%\quelbrook-hyd.exe" from-csv --itmuni 4 "%here%%%c.csv" "%out%\%%c.hyd"
  if errorlevel 1 exit /b 1
)
cd /d "%out%"
if errorlevel 1 exit /b 1
echo == quelbrook --table demo-table.csv --chart demo-chart.html demo.par (console log also in %CD%\console.txt)
"%bin%\quelbrook.exe" --table demo-table.csv --chart demo-chart.html demo.par >console.txt
set "status=%ERRORLEVEL%"
type console.txt
if not "%status%"=="0" exit /b %status%
echo.
echo Report:     %CD%\demo-report.htm
echo Table:      %CD%\demo-table.csv
echo Chart:      %CD%\demo-chart.html
echo Term files: reference.trm upland.trm valley.trm mound.trm lining.trm (in %CD%)
exit /b 0
