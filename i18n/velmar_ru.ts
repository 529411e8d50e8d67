<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CommandLine</name>
    <message>
        <source>Opens the program&apos;s window. The ports Com1..Com8 lead to the serial devices
present, or to the device that the environment variable IO6_COMn names
(IO6_COM1=/dev/ttyUSB0); the tooltip of each port in the list names its device.
</source>
        <translation>Открывает окно программы. Порты Com1..Com8 ведут к имеющимся в системе
последовательным устройствам или к устройству, которое названо в переменной
окружения IO6_COMn (IO6_COM1=/dev/ttyUSB0); подсказка каждого порта в списке
называет его устройство.
</translation>
    </message>
    <message>
        <source>record every open, write and read on the line to FILE</source>
        <translation>записывать в FILE каждое открытие порта, передачу и приём</translation>
    </message>
    <message>
        <source>show this help and exit</source>
        <translation>показать эту справку и выйти</translation>
    </message>
    <message>
        <source>show the version and exit</source>
        <translation>показать версию и выйти</translation>
    </message>
    <message>
        <source>A port that will not open for lack of permission needs the group dialout:</source>
        <translation>Если порт не открывается из-за прав доступа, нужна группа dialout:</translation>
    </message>
    <message>
        <source>(then log out and in again)</source>
        <translation>(затем выйти из системы и войти снова)</translation>
    </message>
    <message>
        <source>See also:</source>
        <translation>См. также:</translation>
    </message>
    <message>
        <source>--help and --version stand alone</source>
        <translation>--help и --version указываются без других параметров</translation>
    </message>
    <message>
        <source>--line-log given twice</source>
        <translation>--line-log указан дважды</translation>
    </message>
    <message>
        <source>--line-log needs a file</source>
        <translation>для --line-log нужно указать файл</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>неизвестный параметр %1</translation>
    </message>
    <message>
        <source>unexpected argument %1</source>
        <translation>лишний аргумент %1</translation>
    </message>
</context>
<context>
    <name>LineMeaning</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1:</source>
        <translation>%1:</translation>
    </message>
    <message>
        <source>%1: %2 (%3)</source>
        <translation>%1: %2 (%3)</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 на %2</translation>
    </message>
    <message>
        <source>all %1 bytes asked for came</source>
        <translation>пришли все запрошенные байты (%1)</translation>
    </message>
    <message>
        <source>end: %1 ms of silence after the last byte</source>
        <translation>конец: %1 мс тишины после последнего байта</translation>
    </message>
    <message>
        <source>end: the total time-out ran out after %1 ms while bytes still came</source>
        <translation>конец: общий тайм-аут истёк через %1 мс, когда байты ещё шли</translation>
    </message>
    <message>
        <source>total time-out: silent for %1 ms</source>
        <translation>общий тайм-аут: тишина %1 мс</translation>
    </message>
    <message>
        <source>the port was lost</source>
        <translation>порт потерян</translation>
    </message>
    <message>
        <source>the port was lost (%1)</source>
        <translation>порт потерян (%1)</translation>
    </message>
    <message>
        <source>the port is lost: nothing was read until it is opened again</source>
        <translation>порт потерян: ничего не читается, пока его не откроют снова</translation>
    </message>
    <message>
        <source>no port open: nothing was read</source>
        <translation>порт не открыт: ничего не прочитано</translation>
    </message>
    <message>
        <source>write time-out: %1 of %2 bytes left the line</source>
        <translation>тайм-аут записи: в линию ушло %1 из %2 байт</translation>
    </message>
    <message>
        <source>the port was lost: %1 of %2 bytes written</source>
        <translation>порт потерян: записано %1 из %2 байт</translation>
    </message>
    <message>
        <source>the port was lost: %1 of %2 bytes written (%3)</source>
        <translation>порт потерян: записано %1 из %2 байт (%3)</translation>
    </message>
    <message>
        <source>the port is lost: nothing was written until it is opened again</source>
        <translation>порт потерян: ничего не записывается, пока его не откроют снова</translation>
    </message>
    <message>
        <source>no port open: nothing was written</source>
        <translation>порт не открыт: ничего не записано</translation>
    </message>
    <message>
        <source>%1 of %2 bytes written</source>
        <translation>записано %1 из %2 байт</translation>
    </message>
    <message>
        <source>in %1 pieces: %2</source>
        <translation>частями (%1): %2</translation>
    </message>
    <message>
        <source>%1 at +%2 ms</source>
        <translation>%1 на +%2 мс</translation>
    </message>
    <message>
        <source>(%1 earlier entries not kept) %2</source>
        <translation>(более ранних записей не сохранилось: %1) %2</translation>
    </message>
    <message>
        <source>open %1 (%2) at %3 baud: open</source>
        <translation>открытие %1 (%2) на %3 бод: открыт</translation>
    </message>
    <message>
        <source>open %1 at %2 baud: open</source>
        <translation>открытие %1 на %2 бод: открыт</translation>
    </message>
    <message>
        <source>open %1 (%2) at %3 baud failed</source>
        <translation>открытие %1 (%2) на %3 бод не удалось</translation>
    </message>
    <message>
        <source>open %1 (%2) at %3 baud failed: %4</source>
        <translation>открытие %1 (%2) на %3 бод не удалось: %4</translation>
    </message>
    <message>
        <source>open %1 at %2 baud failed: %3</source>
        <translation>открытие %1 на %2 бод не удалось: %3</translation>
    </message>
    <message>
        <source>open %1 at %2 baud failed: %1 leads to no device</source>
        <translation>открытие %1 на %2 бод не удалось: %1 не ведёт ни к какому устройству</translation>
    </message>
    <message>
        <source>CRC good</source>
        <translation>CRC верна</translation>
    </message>
    <message>
        <source>CRC bad: came %1 %2, expected %3 %4</source>
        <translation>CRC неверна: пришло %1 %2, ожидалось %3 %4</translation>
    </message>
    <message>
        <source>read coils</source>
        <translation>чтение катушек</translation>
    </message>
    <message>
        <source>read discrete inputs</source>
        <translation>чтение дискретных входов</translation>
    </message>
    <message>
        <source>read holding registers</source>
        <translation>чтение регистров хранения</translation>
    </message>
    <message>
        <source>read input registers</source>
        <translation>чтение входных регистров</translation>
    </message>
    <message>
        <source>write single coil</source>
        <translation>запись одной катушки</translation>
    </message>
    <message>
        <source>write single register</source>
        <translation>запись одного регистра</translation>
    </message>
    <message>
        <source>write multiple coils</source>
        <translation>запись нескольких катушек</translation>
    </message>
    <message>
        <source>write multiple registers</source>
        <translation>запись нескольких регистров</translation>
    </message>
    <message>
        <source>function</source>
        <translation>функция</translation>
    </message>
    <message>
        <source>illegal function</source>
        <translation>недопустимая функция</translation>
    </message>
    <message>
        <source>illegal data address</source>
        <translation>недопустимый адрес данных</translation>
    </message>
    <message>
        <source>illegal data value</source>
        <translation>недопустимое значение данных</translation>
    </message>
    <message>
        <source>server device failure</source>
        <translation>отказ устройства</translation>
    </message>
    <message>
        <source>acknowledge</source>
        <translation>запрос принят, ответ позже</translation>
    </message>
    <message>
        <source>server device busy</source>
        <translation>устройство занято</translation>
    </message>
    <message>
        <source>memory parity error</source>
        <translation>ошибка чётности памяти</translation>
    </message>
    <message>
        <source>gateway path unavailable</source>
        <translation>путь через шлюз недоступен</translation>
    </message>
    <message>
        <source>gateway target device failed to respond</source>
        <translation>устройство за шлюзом не ответило</translation>
    </message>
    <message>
        <source>unknown exception code</source>
        <translation>неизвестный код исключения</translation>
    </message>
    <message>
        <source>nothing to write</source>
        <translation>нечего записывать</translation>
    </message>
    <message>
        <source>not a request frame of 8 bytes: %1 bytes</source>
        <translation>не кадр запроса из 8 байт: %1 байт</translation>
    </message>
    <message>
        <source>read %1 input registers from 0x%2 at address %3</source>
        <translation>чтение входных регистров: %1 с 0x%2, адрес %3</translation>
    </message>
    <message>
        <source>read %1 input register from 0x%2 at address %3</source>
        <translation>чтение входного регистра: %1 с 0x%2, адрес %3</translation>
    </message>
    <message>
        <source>read %1 input registers from 0x%2 to all (broadcast: no device answers)</source>
        <translation>чтение входных регистров: %1 с 0x%2, всем (широковещательно: устройства не отвечают)</translation>
    </message>
    <message>
        <source>read %1 input register from 0x%2 to all (broadcast: no device answers)</source>
        <translation>чтение входного регистра: %1 с 0x%2, всем (широковещательно: устройства не отвечают)</translation>
    </message>
    <message>
        <source>write %1 to register 0x%2 at address %3</source>
        <translation>запись %1 в регистр 0x%2, адрес %3</translation>
    </message>
    <message>
        <source>write %1 to register 0x%2 to all (broadcast: no device answers)</source>
        <translation>запись %1 в регистр 0x%2, всем (широковещательно: устройства не отвечают)</translation>
    </message>
    <message>
        <source>%1 (function %2), fields 0x%3 0x%4 at address %5</source>
        <translation>%1 (функция %2), поля 0x%3 0x%4, адрес %5</translation>
    </message>
    <message>
        <source>%1 (function %2), fields 0x%3 0x%4 to all (broadcast: no device answers)</source>
        <translation>%1 (функция %2), поля 0x%3 0x%4, всем (широковещательно: устройства не отвечают)</translation>
    </message>
    <message>
        <source>nothing came</source>
        <translation>ничего не пришло</translation>
    </message>
    <message>
        <source>nothing came (a broadcast has no reply)</source>
        <translation>ничего не пришло (на широковещательный запрос не отвечают)</translation>
    </message>
    <message>
        <source>no reply</source>
        <translation>нет ответа</translation>
    </message>
    <message>
        <source>%1 bytes after a broadcast, which has no reply</source>
        <translation>%1 байт после широковещательного запроса, на который не отвечают</translation>
    </message>
    <message>
        <source>%1 stray bytes before the reply</source>
        <translation>%1 лишних байт перед ответом</translation>
    </message>
    <message>
        <source>half a frame: %1 of %2 bytes</source>
        <translation>неполный кадр: %1 из %2 байт</translation>
    </message>
    <message>
        <source>no Modbus frame: %1 bytes</source>
        <translation>не кадр Modbus: %1 байт</translation>
    </message>
    <message>
        <source>address %1, the request asked %2</source>
        <translation>адрес %1, а запрос был к %2</translation>
    </message>
    <message>
        <source>function %1, the request was %2</source>
        <translation>функция %1, а в запросе была %2</translation>
    </message>
    <message>
        <source>answers no request: %1</source>
        <translation>ответ без запроса: %1</translation>
    </message>
    <message>
        <source>exception %1 (%2) from address %3 to function %4</source>
        <translation>исключение %1 (%2) от адреса %3 на функцию %4</translation>
    </message>
    <message>
        <source>echo of the write: accepted</source>
        <translation>эхо записи: принято</translation>
    </message>
    <message>
        <source>write reply: register 0x%1 = %2</source>
        <translation>ответ на запись: регистр 0x%1 = %2</translation>
    </message>
    <message>
        <source>write reply: register 0x%1 = %2 (differs from the request)</source>
        <translation>ответ на запись: регистр 0x%1 = %2 (не совпадает с запросом)</translation>
    </message>
    <message>
        <source>%1 (function %2), %3 bytes</source>
        <translation>%1 (функция %2), %3 байт</translation>
    </message>
    <message>
        <source>reply from address %1 to a request for %2: %3</source>
        <translation>ответ от адреса %1 на запрос к %2: %3</translation>
    </message>
    <message>
        <source>function %1 in reply to function %2: %3</source>
        <translation>функция %1 в ответ на функцию %2: %3</translation>
    </message>
    <message>
        <source>%1 more bytes after the reply belong to no request</source>
        <translation>ещё %1 байт после ответа не относятся ни к какому запросу</translation>
    </message>
    <message>
        <source>%1 registers:%2</source>
        <translation>регистры (%1):%2</translation>
    </message>
    <message>
        <source>%1 register:%2</source>
        <translation>регистр (%1):%2</translation>
    </message>
    <message>
        <source>%1 registers from 0x%2:%3</source>
        <translation>регистры (%1) с 0x%2:%3</translation>
    </message>
    <message>
        <source>%1 register from 0x%2:%3</source>
        <translation>регистр (%1) с 0x%2:%3</translation>
    </message>
    <message>
        <source>%1 (%2 data bytes; %3 registers were asked)</source>
        <translation>%1 (%2 байт данных; запрошено регистров: %3)</translation>
    </message>
    <message>
        <source>%1 (digits above 9: worn clock bytes)</source>
        <translation>%1 (цифры больше 9: испорченные байты часов)</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; so far</source>
        <translation>%1: пока «%2»</translation>
    </message>
    <message>
        <source>%1, field %2 (%3): &quot;%4&quot;</source>
        <translation>%1, поле %2 (%3): «%4»</translation>
    </message>
    <message>
        <source>%1, field %2: &quot;%3&quot;</source>
        <translation>%1, поле %2: «%3»</translation>
    </message>
    <message>
        <source>%1 (%2 fields, %3 expected)</source>
        <translation>%1 (полей %2, ожидалось %3)</translation>
    </message>
    <message>
        <source>%1: %2 of %3 bytes so far</source>
        <translation>%1: пока %2 из %3 байт</translation>
    </message>
    <message>
        <source>%1, ended by %2 instead of CR</source>
        <translation>%1, в конце %2 вместо CR</translation>
    </message>
    <message>
        <source>%1; %2 more bytes belong to no request</source>
        <translation>%1; ещё %2 байт не относятся ни к какому запросу</translation>
    </message>
    <message>
        <source>%1: not a command of this program</source>
        <translation>%1: не команда этой программы</translation>
    </message>
    <message>
        <source>%1: not a command of this program (+ %2 bytes)</source>
        <translation>%1: не команда этой программы (+ %2 байт)</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: %2, or %3</source>
        <translation>&apos;%1&apos;: %2 или %3</translation>
    </message>
    <message>
        <source>%1 bytes that answer no request</source>
        <translation>%1 байт без запроса</translation>
    </message>
    <message>
        <source>nothing came (none expected)</source>
        <translation>ничего не пришло (ответа и не ждали)</translation>
    </message>
    <message>
        <source>%1 bytes after a request that has no reply</source>
        <translation>%1 байт после запроса, на который нет ответа</translation>
    </message>
    <message>
        <source>%1: no answer</source>
        <translation>%1: нет ответа</translation>
    </message>
    <message>
        <source>%1 answered: a terminal (%2)</source>
        <translation>%1: ответил терминал (%2)</translation>
    </message>
    <message>
        <source>%1 answered by a device that is not the terminal: first byte %2</source>
        <translation>%1: ответило устройство, которое не терминал: первый байт %2</translation>
    </message>
    <message>
        <source>%1: no reply</source>
        <translation>%1: нет ответа</translation>
    </message>
    <message>
        <source>%1: nothing, as the event count said</source>
        <translation>%1: пусто, как и сказало число событий</translation>
    </message>
    <message>
        <source>%1: nothing came</source>
        <translation>%1: ничего не пришло</translation>
    </message>
    <message>
        <source>%1; the event count said %2</source>
        <translation>%1; число событий было %2</translation>
    </message>
    <message>
        <source>%1: %2 records of %3 bytes</source>
        <translation>%1: записей %2 по %3 байт</translation>
    </message>
    <message>
        <source>%1: %2 record of %3 bytes</source>
        <translation>%1: записей %2 по %3 байт</translation>
    </message>
    <message>
        <source>%1 and %2 bytes of a cut record</source>
        <translation>%1 и %2 байт обрезанной записи</translation>
    </message>
    <message>
        <source>%1, as the event count said</source>
        <translation>%1, как и сказало число событий</translation>
    </message>
    <message>
        <source>%1: no reply; the program shows what an earlier reply left</source>
        <translation>%1: нет ответа; программа покажет то, что осталось от прежнего ответа</translation>
    </message>
    <message>
        <source>%1: no reply; the program takes %2 from an earlier reply</source>
        <translation>%1: нет ответа; программа берёт %2 из прежнего ответа</translation>
    </message>
    <message>
        <source>a short reply</source>
        <translation>короткий ответ</translation>
    </message>
    <message>
        <source>%1 (short: %2 of %3 bytes; the rest shows what an earlier reply left)</source>
        <translation>%1 (короткий: %2 из %3 байт; остальное — от прежнего ответа)</translation>
    </message>
    <message>
        <source>%1; %2 more bytes than the reply has</source>
        <translation>%1; на %2 байт больше, чем в ответе</translation>
    </message>
    <message>
        <source>probe: is a terminal there?</source>
        <translation>проба: есть ли терминал?</translation>
    </message>
    <message>
        <source>probe</source>
        <translation>проба</translation>
    </message>
    <message>
        <source>set-clock: the clock follows</source>
        <translation>установка часов: далее время</translation>
    </message>
    <message>
        <source>set-clock</source>
        <translation>установка часов</translation>
    </message>
    <message>
        <source>read-clock</source>
        <translation>чтение часов</translation>
    </message>
    <message>
        <source>clock</source>
        <translation>часы</translation>
    </message>
    <message>
        <source>event-count</source>
        <translation>запрос числа событий</translation>
    </message>
    <message>
        <source>event count</source>
        <translation>число событий</translation>
    </message>
    <message>
        <source>clear-events: the terminal&apos;s log is cleared (no reply)</source>
        <translation>очистка событий: журнал терминала очищается (без ответа)</translation>
    </message>
    <message>
        <source>event-dump</source>
        <translation>выгрузка событий</translation>
    </message>
    <message>
        <source>write the Modbus address if a byte follows</source>
        <translation>запись адреса Modbus, если далее байт</translation>
    </message>
    <message>
        <source>write the Modbus address</source>
        <translation>запись адреса Modbus</translation>
    </message>
    <message>
        <source>read the address and delay block (Read Adr, Read Del)</source>
        <translation>чтение блока адреса и задержек (Read Adr, Read Del)</translation>
    </message>
    <message>
        <source>address and delay block</source>
        <translation>блок адреса и задержек</translation>
    </message>
    <message>
        <source>write the rate code: a byte follows</source>
        <translation>запись кода скорости: далее байт</translation>
    </message>
    <message>
        <source>write the rate code</source>
        <translation>запись кода скорости</translation>
    </message>
    <message>
        <source>write the mode: a byte follows (255 Orvel, 0 TsM)</source>
        <translation>запись режима: далее байт (255 Orvel, 0 TsM)</translation>
    </message>
    <message>
        <source>write the mode</source>
        <translation>запись режима</translation>
    </message>
    <message>
        <source>read the B7 version</source>
        <translation>чтение версии B7</translation>
    </message>
    <message>
        <source>B7 version</source>
        <translation>версия B7</translation>
    </message>
    <message>
        <source>restore the default 4-20 mA points</source>
        <translation>восстановить точки 4-20 мА по умолчанию</translation>
    </message>
    <message>
        <source>read the 4 mA points</source>
        <translation>чтение точек 4 мА</translation>
    </message>
    <message>
        <source>4 mA points</source>
        <translation>точки 4 мА</translation>
    </message>
    <message>
        <source>read the 20 mA points</source>
        <translation>чтение точек 20 мА</translation>
    </message>
    <message>
        <source>20 mA points</source>
        <translation>точки 20 мА</translation>
    </message>
    <message>
        <source>read threshold set 1</source>
        <translation>чтение набора порогов 1</translation>
    </message>
    <message>
        <source>threshold set 1</source>
        <translation>набор порогов 1</translation>
    </message>
    <message>
        <source>read threshold set 2</source>
        <translation>чтение набора порогов 2</translation>
    </message>
    <message>
        <source>threshold set 2</source>
        <translation>набор порогов 2</translation>
    </message>
    <message>
        <source>read the 3d value</source>
        <translation>чтение значения 3d</translation>
    </message>
    <message>
        <source>3d value</source>
        <translation>значение 3d</translation>
    </message>
    <message>
        <source>write the 3d value: a byte follows (none for 0)</source>
        <translation>запись значения 3d: далее байт (для 0 — без байта)</translation>
    </message>
    <message>
        <source>write the 3d value</source>
        <translation>запись значения 3d</translation>
    </message>
    <message>
        <source>write the three delays: 3 bytes follow</source>
        <translation>запись трёх задержек: далее 3 байта</translation>
    </message>
    <message>
        <source>write the delays</source>
        <translation>запись задержек</translation>
    </message>
    <message>
        <source>read the time-out</source>
        <translation>чтение тайм-аута</translation>
    </message>
    <message>
        <source>time-out</source>
        <translation>тайм-аут</translation>
    </message>
    <message>
        <source>write the time-out: 2 bytes follow</source>
        <translation>запись тайм-аута: далее 2 байта</translation>
    </message>
    <message>
        <source>write the time-out</source>
        <translation>запись тайм-аута</translation>
    </message>
    <message>
        <source>a gas row of the upload follows</source>
        <translation>далее строка газа для загрузки</translation>
    </message>
    <message>
        <source>gas row of the upload</source>
        <translation>строка газа для загрузки</translation>
    </message>
    <message>
        <source>gas row</source>
        <translation>строка газа</translation>
    </message>
    <message>
        <source>threshold record of the upload: 7 bytes follow</source>
        <translation>запись порогов для загрузки: далее 7 байт</translation>
    </message>
    <message>
        <source>threshold record</source>
        <translation>запись порогов</translation>
    </message>
    <message>
        <source>&apos;&gt;&apos;: next step of the upload (alone: its end)</source>
        <translation>&apos;&gt;&apos;: следующий шаг загрузки (отдельно: её конец)</translation>
    </message>
    <message>
        <source>%1 baud</source>
        <translation>%1 бод</translation>
    </message>
    <message>
        <source>no rate</source>
        <translation>нет такой скорости</translation>
    </message>
    <message>
        <source>neither Orvel nor TsM</source>
        <translation>ни Orvel, ни TsM</translation>
    </message>
    <message>
        <source>identifier of card %1</source>
        <translation>идентификатор платы %1</translation>
    </message>
    <message>
        <source>buffer of card %1</source>
        <translation>буфер платы %1</translation>
    </message>
    <message>
        <source>sign-off (the closing write, no reply read)</source>
        <translation>завершение (последняя запись, ответ не читается)</translation>
    </message>
    <message>
        <source>identifier of card %1: %2</source>
        <translation>идентификатор платы %1: %2</translation>
    </message>
    <message>
        <source>values of card %1: %2</source>
        <translation>значения платы %1: %2</translation>
    </message>
    <message>
        <source>search: probe address %1</source>
        <translation>поиск: проба адреса %1</translation>
    </message>
    <message>
        <source>read the sensor</source>
        <translation>чтение датчика</translation>
    </message>
    <message>
        <source>write identifier %1 (speed code %2)</source>
        <translation>запись идентификатора %1 (код скорости %2)</translation>
    </message>
    <message>
        <source>set the zero point</source>
        <translation>установка нуля</translation>
    </message>
    <message>
        <source>write threshold 1 = %1</source>
        <translation>запись порога 1 = %1</translation>
    </message>
    <message>
        <source>write threshold 2 = %1</source>
        <translation>запись порога 2 = %1</translation>
    </message>
    <message>
        <source>search: the sensor at address %1 answers with its identifier</source>
        <translation>поиск: датчик по адресу %1 отвечает своим идентификатором</translation>
    </message>
    <message>
        <source>search: identifier %1 answers the probe of address %2; the search asks %2 again</source>
        <translation>поиск: на пробу адреса %2 отвечает идентификатор %1; поиск снова спросит %2</translation>
    </message>
    <message>
        <source>sensor: ID %1, speed code %2 (%3), gas %4 %5, status %6, concentration %7, thresholds %8 and %9</source>
        <translation>датчик: ID %1, код скорости %2 (%3), газ %4 %5, состояние %6, концентрация %7, пороги %8 и %9</translation>
    </message>
    <message>
        <source>sensor: ID %1, speed code %2 (%3), gas %4, status %5, concentration %6, thresholds %7 and %8</source>
        <translation>датчик: ID %1, код скорости %2 (%3), газ %4, состояние %5, концентрация %6, пороги %7 и %8</translation>
    </message>
    <message>
        <source>sensor: ID %1, speed code %2, gas %3 %4, status %5, concentration %6, thresholds %7 and %8</source>
        <translation>датчик: ID %1, код скорости %2, газ %3 %4, состояние %5, концентрация %6, пороги %7 и %8</translation>
    </message>
    <message>
        <source>sensor: ID %1, speed code %2, gas %3, status %4, concentration %5, thresholds %6 and %7</source>
        <translation>датчик: ID %1, код скорости %2, газ %3, состояние %4, концентрация %5, пороги %6 и %7</translation>
    </message>
    <message>
        <source>no reply: nothing at address %1</source>
        <translation>нет ответа: по адресу %1 никого нет</translation>
    </message>
    <message>
        <source>RTS raised around each write</source>
        <translation>RTS поднимается на время каждой записи</translation>
    </message>
    <message>
        <source>no modem lines</source>
        <translation>без линий модема</translation>
    </message>
    <message>
        <source>RTS switched by the driver (RS-485 mode)</source>
        <translation>RTS переключает драйвер (режим RS-485)</translation>
    </message>
    <message>
        <source>answers no request</source>
        <translation>ответ без запроса</translation>
    </message>
    <message>
        <source>reply from address %1 to a request for %2</source>
        <translation>ответ от адреса %1 на запрос к %2</translation>
    </message>
    <message>
        <source>function %1 in reply to function %2</source>
        <translation>функция %1 в ответ на функцию %2</translation>
    </message>
    <message>
        <source>short: %1 of %2 bytes; the rest shows what an earlier reply left</source>
        <translation>короткий: %1 из %2 байт; остальное — от прежнего ответа</translation>
    </message>
    <message>
        <source>%1 data bytes; %2 registers were asked</source>
        <translation>%1 байт данных; запрошено регистров: %2</translation>
    </message>
    <message>
        <source>%1 more bytes belong to no request</source>
        <translation>ещё %1 байт не относятся ни к какому запросу</translation>
    </message>
    <message>
        <source>%1 more bytes than the reply has</source>
        <translation>на %1 байт больше, чем в ответе</translation>
    </message>
    <message>
        <source>ended by %1 instead of CR</source>
        <translation>в конце %1 вместо CR</translation>
    </message>
    <message>
        <source>%1 fields, %2 expected</source>
        <translation>полей %1, ожидалось %2</translation>
    </message>
    <message>
        <source>the event count said %1</source>
        <translation>число событий было %1</translation>
    </message>
    <message>
        <source>%1 bytes of a cut record</source>
        <translation>%1 байт обрезанной записи</translation>
    </message>
    <message>
        <source>open failed</source>
        <translation>открытие не удалось</translation>
    </message>
    <message>
        <source>open failed: %1</source>
        <translation>открытие не удалось: %1</translation>
    </message>
    <message>
        <source>open %1 (%2) at %3 baud</source>
        <translation>открытие %1 (%2) на %3 бод</translation>
    </message>
    <message>
        <source>open %1 at %2 baud</source>
        <translation>открытие %1 на %2 бод</translation>
    </message>
    <message>
        <source>%1 leads to no device</source>
        <translation>%1 не ведёт ни к какому устройству</translation>
    </message>
    <message>
        <source>the request sent came back in front of the reply</source>
        <translation>отправленный запрос вернулся перед ответом</translation>
    </message>
    <message>
        <source>this converter seems to echo what is sent: turn on echo removal for Com%1 in Ports…</source>
        <translation>похоже, преобразователь возвращает отправленное: включите удаление эха для Com%1 в окне «Порты…»</translation>
    </message>
    <message>
        <source>echo as sent</source>
        <translation>эхо совпало с отправленным</translation>
    </message>
    <message>
        <source>echo fault: byte %1 came back as %2, %3 was sent</source>
        <translation>ошибка эха: байт %1 вернулся как %2, отправлен %3</translation>
    </message>
    <message>
        <source>echo fault: none of the %1 bytes sent came back</source>
        <translation>ошибка эха: ни один из %1 отправленных байтов не вернулся</translation>
    </message>
    <message>
        <source>echo fault: %1 of the %2 bytes sent came back</source>
        <translation>ошибка эха: вернулось %1 из %2 отправленных байтов</translation>
    </message>
    <message>
        <source>each write&apos;s echo is read back and checked</source>
        <translation>эхо каждой записи читается и проверяется</translation>
    </message>
    <message>
        <source>the port came back after it was lost</source>
        <translation>порт вернулся после потери</translation>
    </message>
</context>
<context>
    <name>LineWindow</name>
    <message numerus="yes">
        <source>… %n bytes</source>
        <translation>
            <numerusform>… %n байт</numerusform>
            <numerusform>… %n байта</numerusform>
            <numerusform>… %n байт</numerusform>
        </translation>
    </message>
    <message>
        <source>
last byte %1</source>
        <translation>
последний байт %1</translation>
    </message>
    <message>
        <source>
returned %1</source>
        <translation>
вызов завершён %1</translation>
    </message>
    <message numerus="yes">
        <source>%n bytes:</source>
        <translation>
            <numerusform>%n байт:</numerusform>
            <numerusform>%n байта:</numerusform>
            <numerusform>%n байт:</numerusform>
        </translation>
    </message>
    <message>
        <source>
The details below show every one.</source>
        <translation>
Все байты — в подробностях ниже.</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Δ ms</source>
        <translation>Δ мс</translation>
    </message>
    <message>
        <source>Dir</source>
        <translation>Напр.</translation>
    </message>
    <message>
        <source>Hex</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Meaning</source>
        <translation>Расшифровка</translation>
    </message>
    <message>
        <source>When the first byte went out or came in (a call that moved none: when it began)</source>
        <translation>Когда ушёл или пришёл первый байт (у вызова без байтов — когда он начался)</translation>
    </message>
    <message>
        <source>How long the line was silent before this entry, in milliseconds</source>
        <translation>Сколько линия молчала перед этой записью, в миллисекундах</translation>
    </message>
    <message>
        <source>TX: written by the program (tinted blue); RX: read from the device (tinted green); open: the port was opened</source>
        <translation>TX: передано программой (голубой фон); RX: принято от устройства (зелёный фон); open: порт открыт</translation>
    </message>
    <message>
        <source>The bytes in hexadecimal; a cell too narrow for all of them ends in &quot;… N bytes&quot; (the details and a saved file have every one)</source>
        <translation>Байты в шестнадцатеричном виде; если ячейка узка для всех, в конце стоит «… N байт» (в подробностях и в сохранённом файле есть все)</translation>
    </message>
    <message>
        <source>The bytes as text: printable ASCII as it is, other bytes as &apos;.&apos;</source>
        <translation>Байты как текст: печатные символы ASCII как есть, прочие байты — точкой</translation>
    </message>
    <message>
        <source>What the bytes mean: the request, the reply checked against it, how a read ended; on a red row what is wrong comes first, in bold</source>
        <translation>Расшифровка байтов: запрос, ответ в сверке с запросом, чем закончилось чтение; в красной строке первым, жирным, идёт то, что не так. В журнале --line-log и в сохранённых файлах расшифровка — по-английски</translation>
    </message>
    <message>
        <source>--line-log: cannot write %1; going on without the log</source>
        <translation>--line-log: не удаётся записать %1; работа продолжается без журнала</translation>
    </message>
    <message>
        <source>Line — %1</source>
        <translation>Линия — %1</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Stop taking new entries into the view; the link records them all the same</source>
        <translation>Не брать новые записи в окно; журнал линии всё равно их сохраняет</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Empty the view (the --line-log file keeps what it has)</source>
        <translation>Очистить окно (в файле --line-log всё остаётся)</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Все</translation>
    </message>
    <message>
        <source>TX (out)</source>
        <translation>TX (передача)</translation>
    </message>
    <message>
        <source>RX (in)</source>
        <translation>RX (приём)</translation>
    </message>
    <message>
        <source>Show both directions, only what the program wrote, or only what it read</source>
        <translation>Показывать оба направления, только переданное программой или только принятое</translation>
    </message>
    <message>
        <source>Errors only</source>
        <translation>Только ошибки</translation>
    </message>
    <message>
        <source>Only entries with a fault: no or a bad reply, a CRC error, an exception, a lost port …</source>
        <translation>Только записи с неполадкой: нет ответа или он неверен, ошибка CRC, исключение, потерянный порт …</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>Сохранить…</translation>
    </message>
    <message>
        <source>Save every entry the view holds to a text file (.txt) or a CSV file (.csv)</source>
        <translation>Сохранить все записи окна в текстовый файл (.txt) или в файл CSV (.csv)</translation>
    </message>
    <message>
        <source>Direction:</source>
        <translation>Направление:</translation>
    </message>
    <message>
        <source>Pick an entry to see all of its bytes</source>
        <translation>Выберите запись, чтобы увидеть все её байты</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Продолжить</translation>
    </message>
    <message numerus="yes">
        <source>%n entry in view</source>
        <translation>
            <numerusform>%n запись в окне</numerusform>
            <numerusform>%n записи в окне</numerusform>
            <numerusform>%n записей в окне</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n entries in view</source>
        <translation>
            <numerusform>%n запись в окне</numerusform>
            <numerusform>%n записи в окне</numerusform>
            <numerusform>%n записей в окне</numerusform>
        </translation>
    </message>
    <message>
        <source>, %1 shown</source>
        <translation>, показано %1</translation>
    </message>
    <message>
        <source> · the record holds %1</source>
        <translation> · в журнале линии %1</translation>
    </message>
    <message>
        <source> and dropped %1 older ones</source>
        <translation>, вытеснено старых: %1</translation>
    </message>
    <message>
        <source> · the view dropped %1 older rows</source>
        <translation> · окно вытеснило старых строк: %1</translation>
    </message>
    <message numerus="yes">
        <source> · paused, %n new entry not shown yet</source>
        <translation>
            <numerusform> · пауза, %n новая запись ещё не показана</numerusform>
            <numerusform> · пауза, %n новые записи ещё не показаны</numerusform>
            <numerusform> · пауза, %n новых записей ещё не показано</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> · paused, %n new entries not shown yet</source>
        <translation>
            <numerusform> · пауза, %n новая запись ещё не показана</numerusform>
            <numerusform> · пауза, %n новые записи ещё не показаны</numerusform>
            <numerusform> · пауза, %n новых записей ещё не показано</numerusform>
        </translation>
    </message>
    <message>
        <source> (%1 more came and were dropped before they could be shown)</source>
        <translation> (ещё %1 пришли и были вытеснены, не успев показаться)</translation>
    </message>
    <message numerus="yes">
        <source>  %1 of %n bytes</source>
        <translation>
            <numerusform>  %1 из %n байта</numerusform>
            <numerusform>  %1 из %n байт</numerusform>
            <numerusform>  %1 из %n байт</numerusform>
        </translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation>Текст (*.txt)</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>Save the line</source>
        <translation>Сохранить записи линии</translation>
    </message>
    <message>
        <source>Could not save %1: %2</source>
        <translation>Не удалось сохранить %1: %2</translation>
    </message>
    <message numerus="yes">
        <source>saved %n entry to %1</source>
        <translation>
            <numerusform>сохранена %n запись в %1</numerusform>
            <numerusform>сохранены %n записи в %1</numerusform>
            <numerusform>сохранено %n записей в %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>saved %n entries to %1</source>
        <translation>
            <numerusform>сохранена %n запись в %1</numerusform>
            <numerusform>сохранены %n записи в %1</numerusform>
            <numerusform>сохранено %n записей в %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Line…</source>
        <translation>Линия…</translation>
    </message>
    <message>
        <source>--line-log: appending every entry to %1</source>
        <translation>--line-log: каждая запись дописывается в %1</translation>
    </message>
    <message>
        <source>--line-log: cannot write %1; the program runs without the log</source>
        <translation>--line-log: не удаётся записать %1; программа работает без журнала</translation>
    </message>
    <message>
        <source>%1 ms of silence on the line before it</source>
        <translation>%1 мс тишины на линии перед этим</translation>
    </message>
    <message>
        <source>the silence before it is not known: no earlier byte on the line in this record</source>
        <translation>тишина перед этим неизвестна: в этой записи на линии раньше не было ни одного байта</translation>
    </message>
    <message>
        <source>%1 ms since the port was opened</source>
        <translation>%1 мс после открытия порта</translation>
    </message>
    <message>
        <source>Follow newest</source>
        <translation>Следить за новыми</translation>
    </message>
    <message>
        <source>Keep the newest entry in view (End does the same); picking a row or scrolling up holds the view where it is</source>
        <translation>Держать в окне новейшую запись (то же делает End); выбор строки или прокрутка вверх оставляют окно на месте</translation>
    </message>
</context>
<context>
    <name>LinkText</name>
    <message>
        <source>no serial device (none present; IO6_COM%1 names one)</source>
        <translation>нет последовательного устройства (в системе нет ни одного; его можно указать в IO6_COM%1)</translation>
    </message>
    <message>
        <source>no such port (COM1 to COM8)</source>
        <translation>нет такого порта (есть COM1–COM8)</translation>
    </message>
    <message>
        <source>not a serial device</source>
        <translation>не последовательный порт</translation>
    </message>
    <message>
        <source>%1; only its owner %2 may use it (mode %3)</source>
        <translation>%1; пользоваться им может только владелец %2 (права %3)</translation>
    </message>
    <message>
        <source>%1; it belongs to group %2, which %3 was added to after this login began: log out and in again (or reboot)</source>
        <translation>%1; он принадлежит группе %2, а %3 добавлен в неё уже после входа в систему: выйдите и войдите снова (или перезагрузитесь)</translation>
    </message>
    <message>
        <source>%1; it belongs to group %2: add yourself with &quot;sudo usermod -aG %2 %3&quot;, then log out and in again</source>
        <translation>%1; он принадлежит группе %2: добавьте себя командой &quot;sudo usermod -aG %2 %3&quot;, затем выйдите из системы и войдите снова</translation>
    </message>
    <message>
        <source>in use by another program (pid %1)</source>
        <translation>занят другой программой (pid %1)</translation>
    </message>
    <message>
        <source>in use by another program</source>
        <translation>занят другой программой</translation>
    </message>
    <message>
        <source>in use by %1 (pid %2)</source>
        <translation>занят программой %1 (pid %2)</translation>
    </message>
    <message>
        <source>no port to set time-outs on</source>
        <translation>нет порта, которому задать тайм-ауты</translation>
    </message>
    <message>
        <source>negative time-out</source>
        <translation>отрицательный тайм-аут</translation>
    </message>
    <message>
        <source>time-outs: %1</source>
        <translation>тайм-ауты: %1</translation>
    </message>
    <message>
        <source>queues cannot be set</source>
        <translation>не удаётся задать очереди</translation>
    </message>
    <message>
        <source>unsupported baud rate %1</source>
        <translation>скорость %1 бод не поддерживается</translation>
    </message>
    <message>
        <source>the driver did not take the line settings</source>
        <translation>драйвер не принял настройки линии</translation>
    </message>
    <message>
        <source>the driver did not take DTR and RTS</source>
        <translation>драйвер не принял DTR и RTS</translation>
    </message>
    <message>
        <source>RS-485 mode: %1</source>
        <translation>режим RS-485: %1</translation>
    </message>
    <message>
        <source>the port hung up</source>
        <translation>порт отключился</translation>
    </message>
    <message>
        <source>the port took no bytes</source>
        <translation>порт не принял ни одного байта</translation>
    </message>
    <message>
        <source>the port is no longer valid</source>
        <translation>порт больше недействителен</translation>
    </message>
    <message>
        <source>the host name does not resolve</source>
        <translation>имя хоста не разрешается</translation>
    </message>
    <message>
        <source>the host name could not be resolved: %1</source>
        <translation>не удалось разрешить имя хоста: %1</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>в соединении отказано</translation>
    </message>
    <message>
        <source>no connection</source>
        <translation>нет соединения</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>нет соединения с сервером</translation>
    </message>
    <message>
        <source>the server reset the connection</source>
        <translation>сервер сбросил соединение</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>сервер закрыл соединение</translation>
    </message>
    <message>
        <source>the network is unreachable</source>
        <translation>сеть недоступна</translation>
    </message>
    <message>
        <source>the host is unreachable</source>
        <translation>хост недоступен</translation>
    </message>
    <message>
        <source>the connection timed out</source>
        <translation>истекло время ожидания соединения</translation>
    </message>
    <message>
        <source>the server refused %1 baud</source>
        <translation>сервер не принял скорость %1 бод</translation>
    </message>
    <message>
        <source>the server refused 8 data bits</source>
        <translation>сервер не принял 8 бит данных</translation>
    </message>
    <message>
        <source>the server refused no parity</source>
        <translation>сервер не принял режим без чётности</translation>
    </message>
    <message>
        <source>the server refused 1 stop bit</source>
        <translation>сервер не принял 1 стоповый бит</translation>
    </message>
    <message>
        <source>the server refused no flow control</source>
        <translation>сервер не принял режим без управления потоком</translation>
    </message>
    <message>
        <source>the server sent a Telnet sub-negotiation without end</source>
        <translation>сервер прислал субсогласование Telnet без конца</translation>
    </message>
    <message>
        <source>the server&apos;s Telnet sub-negotiation did not end in %1 s</source>
        <translation>субсогласование Telnet от сервера не закончилось за %1 с</translation>
    </message>
    <message>
        <source>the server reads nothing: %1 bytes could not leave in %2 ms</source>
        <translation>сервер ничего не читает: %1 байт не удалось отправить за %2 мс</translation>
    </message>
    <message>
        <source>no serial device present; IO6_%1 can name one</source>
        <translation>последовательных устройств нет; устройство можно указать в IO6_%1</translation>
    </message>
    <message>
        <source>not present</source>
        <translation>нет в системе</translation>
    </message>
    <message>
        <source>no such port</source>
        <translation>нет такого порта</translation>
    </message>
    <message>
        <source>%1 (chosen in Ports)</source>
        <translation>%1 (выбран в окне «Порты»)</translation>
    </message>
    <message>
        <source>%1, the system&apos;s own port of that name</source>
        <translation>%1, системный порт с этим именем</translation>
    </message>
    <message>
        <source>built-in serial port, %1</source>
        <translation>встроенный последовательный порт, %1</translation>
    </message>
    <message>
        <source>built-in serial port</source>
        <translation>встроенный последовательный порт</translation>
    </message>
    <message>
        <source>I/O port %1</source>
        <translation>порт ввода-вывода %1</translation>
    </message>
    <message>
        <source>memory %1</source>
        <translation>память %1</translation>
    </message>
    <message>
        <source>no permission to open it: join the group dialout</source>
        <translation>нет прав на открытие: вступите в группу dialout</translation>
    </message>
    <message>
        <source>IO6_%1 decides; the choice %2 is set aside</source>
        <translation>действует IO6_%1; выбор %2 отложен</translation>
    </message>
    <message>
        <source>not a usable address: %1</source>
        <translation>адрес не годится: %1</translation>
    </message>
    <message>
        <source>serial server on the network at %1, %2: the program sets the server&apos;s line</source>
        <translation>сетевой сервер последовательного порта %1, %2: линию сервера настраивает программа</translation>
    </message>
    <message>
        <source>serial server on the network at %1, %2: the line settings are the server&apos;s</source>
        <translation>сетевой сервер последовательного порта %1, %2: настройки линии задаёт сервер</translation>
    </message>
    <message>
        <source>read interval + %1 ms network slack; RTS is switched by the server&apos;s converter</source>
        <translation>интервал чтения + %1 мс запаса на сеть; RTS переключает преобразователь сервера</translation>
    </message>
    <message>
        <source>no answer from %1 in %2 s</source>
        <translation>нет ответа от %1 за %2 с</translation>
    </message>
    <message>
        <source>the host name did not resolve in %1 s</source>
        <translation>имя хоста не разрешилось за %1 с</translation>
    </message>
</context>
<context>
    <name>PortLoss</name>
    <message>
        <source>Port lost: %1. Open the port again.</source>
        <translation>Порт потерян: %1. Откройте порт снова.</translation>
    </message>
    <message>
        <source>Port not taken back: %1.</source>
        <translation>Порт не взят обратно: %1.</translation>
    </message>
    <message>
        <source>%1 did not come back within 30 minutes: open the port again when it is there.</source>
        <translation>%1 не вернулся за 30 минут: откройте порт снова, когда он появится.</translation>
    </message>
    <message>
        <source>Port back: %1.</source>
        <translation>Порт снова на месте: %1.</translation>
    </message>
</context>
<context>
    <name>PortsDialog</name>
    <message>
        <source>not present now</source>
        <translation>сейчас нет в системе</translation>
    </message>
    <message>
        <source>present</source>
        <translation>есть в системе</translation>
    </message>
    <message>
        <source>Com%1: the stored choice is left out (%2); Com%1 is automatic</source>
        <translation>Com%1: сохранённый выбор пропущен (%2); Com%1 выбирается автоматически</translation>
    </message>
    <message>
        <source>the stored choices could not be read (%1); every item is automatic</source>
        <translation>сохранённый выбор портов не удалось прочитать (%1); все порты выбираются автоматически</translation>
    </message>
    <message>
        <source>there is no Com%1</source>
        <translation>порта Com%1 нет</translation>
    </message>
    <message>
        <source>Com%1: %2</source>
        <translation>Com%1: %2</translation>
    </message>
    <message>
        <source>Ports</source>
        <translation>Порты</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Проверить</translation>
    </message>
    <message>
        <source>Opens the port as the program would, at the program&apos;s speed, and closes it again</source>
        <translation>Открывает порт так же, как программа, на её скорости, и снова закрывает</translation>
    </message>
    <message>
        <source>automatic</source>
        <translation>автоматически</translation>
    </message>
    <message>
        <source>IO6_COM%1 decides: %2 (set in the environment)</source>
        <translation>решает IO6_COM%1: %2 (задано в окружении)</translation>
    </message>
    <message>
        <source>; the stored choice %1 is set aside</source>
        <translation>; сохранённый выбор %1 не действует</translation>
    </message>
    <message>
        <source>automatic: Com%1 leads to no serial device now</source>
        <translation>автоматически: Com%1 сейчас не ведёт ни к какому последовательному устройству</translation>
    </message>
    <message>
        <source>automatic: now %1</source>
        <translation>автоматически: сейчас %1</translation>
    </message>
    <message>
        <source>Com%1 is automatic and leads to no serial device now: there is nothing to test</source>
        <translation>Com%1 выбирается автоматически и сейчас не ведёт ни к какому последовательному устройству: проверять нечего</translation>
    </message>
    <message>
        <source>Com%1: %2 is the port this program has open now; the test leaves it alone (the Line window&apos;s open entry says how it opened)</source>
        <translation>Com%1: %2 — порт, открытый сейчас этой программой; проверка его не трогает (как он открылся, сказано в записи об открытии в окне линии)</translation>
    </message>
    <message>
        <source>Com%1: opening %2 at %3 baud…</source>
        <translation>Com%1: открывается %2 на %3 бод…</translation>
    </message>
    <message>
        <source>(a server that does not answer is given up after 3 s)</source>
        <translation>(сервер, который не отвечает, оставляется через 3 с)</translation>
    </message>
    <message>
        <source>Com%1 opens: %2. Whether a device answers on it is not tried here.</source>
        <translation>Com%1 открывается: %2. Отвечает ли на нём устройство, здесь не проверяется.</translation>
    </message>
    <message>
        <source>Com%1 does not open: %2</source>
        <translation>Com%1 не открывается: %2</translation>
    </message>
    <message>
        <source>Com%1: %2. Nothing was saved.</source>
        <translation>Com%1: %2. Ничего не сохранено.</translation>
    </message>
    <message>
        <source>The choices hold until this program ends, but they could not be saved: %1</source>
        <translation>Выбор действует до конца работы этой программы, но сохранить его не удалось: %1</translation>
    </message>
    <message>
        <source>Ports…</source>
        <translation>Порты…</translation>
    </message>
    <message>
        <source>%1: the stored value cannot be read; it is left in the file as it is</source>
        <translation>%1: сохранённое значение не читается; оно остаётся в файле как есть</translation>
    </message>
    <message>
        <source>Com%1: the stored value is no text that can be read; it is left in the file as it is, and Com%1 is automatic</source>
        <translation>Com%1: сохранённое значение — не читаемый текст; оно остаётся в файле как есть, а Com%1 выбирается автоматически</translation>
    </message>
    <message>
        <source>Where each Com item of the program&apos;s port list leads.</source>
        <translation>Куда ведёт каждый пункт Com в списке портов программы.</translation>
    </message>
    <message>
        <source>more…</source>
        <translation>подробнее…</translation>
    </message>
    <message>
        <source>&quot;automatic&quot;: the system&apos;s own COM port of that number; or another port of this computer, such as COM12; or a serial server on the network, rfc2217://host:port (the program sets the server&apos;s line) or socket://host:port (the line is set on the server). The choices are kept for all four programs and take effect at the next open.</source>
        <translation>«автоматически»: системный порт COM с этим номером; или другой порт этого компьютера, например COM12; или последовательный сервер в сети, rfc2217://хост:порт (линию сервера настраивает программа) или socket://хост:порт (линия настроена на сервере). Выбор общий для всех четырёх программ и действует со следующего открытия порта.</translation>
    </message>
    <message>
        <source>&quot;automatic&quot;: the n-th serial device present; or a device of this computer, by its full path; or a serial server on the network, rfc2217://host:port (the program sets the server&apos;s line) or socket://host:port (the line is set on the server). The choices are kept for all four programs and take effect at the next open.</source>
        <translation>«автоматически»: n-е из имеющихся последовательных устройств; или устройство этого компьютера, по полному пути; или последовательный сервер в сети, rfc2217://хост:порт (линию сервера настраивает программа) или socket://хост:порт (линия настроена на сервере). Выбор общий для всех четырёх программ и действует со следующего открытия порта.</translation>
    </message>
    <message>
        <source>a serial server on the network that the program sets the line of (RFC 2217): fill in its host and port</source>
        <translation>последовательный сервер в сети, линию которого настраивает программа (RFC 2217): впишите его хост и порт</translation>
    </message>
    <message>
        <source>a serial server on the network whose line is set on the server (raw TCP): fill in its host and port</source>
        <translation>последовательный сервер в сети, линия которого настроена на сервере (raw TCP): впишите его хост и порт</translation>
    </message>
    <message>
        <source>Found in the stored choices when the program started:</source>
        <translation>При запуске программы в сохранённом выборе найдено:</translation>
    </message>
    <message>
        <source>the stored value (see below) stays in the file as it is until this row is changed; Com%1 is automatic now</source>
        <translation>сохранённое значение (см. ниже) остаётся в файле как есть, пока эта строка не изменена; сейчас Com%1 выбирается автоматически</translation>
    </message>
    <message>
        <source>echo</source>
        <translation>эхо</translation>
    </message>
    <message>
        <source>The converter hands back what is sent (a two-wire converter whose receiver stays on): each write reads its own bytes back and checks them before the reply is read. From the next Open.</source>
        <translation>Преобразователь возвращает отправленное (двухпроводный преобразователь, чей приёмник не отключается): каждая запись читает свои байты обратно и проверяет их, прежде чем читать ответ. Действует со следующего открытия порта.</translation>
    </message>
    <message>
        <source>IO6_COM%1_ECHO decides over the choice here</source>
        <translation>здесь решает IO6_COM%1_ECHO, а не выбор в окне</translation>
    </message>
</context>
<context>
    <name>SafeFile</name>
    <message>
        <source>the file holds a recording with other columns; choose another file</source>
        <translation>в файле записаны другие столбцы; выберите другой файл</translation>
    </message>
    <message>
        <source>a link that another user put in a folder open to every user (sticky, world-writable); not followed</source>
        <translation>ссылка, которую другой пользователь оставил в общей папке (sticky, запись для всех); по ней не переходим</translation>
    </message>
    <message>
        <source>a file of another user in a folder open to every user (sticky, world-writable); not opened</source>
        <translation>файл другого пользователя в общей папке (sticky, запись для всех); не открыт</translation>
    </message>
    <message>
        <source>a pipe that nobody reads</source>
        <translation>канал, который никто не читает</translation>
    </message>
    <message>
        <source>its reader does not keep up</source>
        <translation>читающий из канала не успевает</translation>
    </message>
    <message>
        <source>the file was deleted while in use</source>
        <translation>файл удалён во время работы</translation>
    </message>
    <message>
        <source>the file was renamed or moved while in use</source>
        <translation>файл переименован или перемещён во время работы</translation>
    </message>
    <message>
        <source>another file took its name while in use</source>
        <translation>во время работы его имя занял другой файл</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>не обычный файл</translation>
    </message>
    <message>
        <source>now %1</source>
        <translation>теперь %1</translation>
    </message>
</context>
<context>
    <name>TReasonLine</name>
    <message>
        <source>more…</source>
        <translation>ещё…</translation>
    </message>
</context>
<context>
    <name>ToolSettings</name>
    <message>
        <source>%1 is not a text file of these tools; it is left as it is and nothing is written to it</source>
        <translation>%1 — не текстовый файл этих программ; он остаётся как есть, и в него ничего не записывается</translation>
    </message>
    <message>
        <source>%1, line %2, holds what these tools do not write (%3); the file is left as it is and nothing is written to it</source>
        <translation>%1, строка %2, содержит то, чего эти программы не пишут (%3); файл остаётся как есть, и в него ничего не записывается</translation>
    </message>
    <message>
        <source>%1 is a link to %2; these tools write only a file of their own there, so nothing is written (the file it leads to stays as it is)</source>
        <translation>%1 — ссылка на %2; эти программы пишут там только собственный файл, поэтому ничего не записывается (файл, на который она ведёт, остаётся как есть)</translation>
    </message>
    <message>
        <source>%1 is not a plain file; nothing is written to it</source>
        <translation>%1 — не обычный файл; в него ничего не записывается</translation>
    </message>
    <message>
        <source>%1 could not be read (%2); nothing is written to it</source>
        <translation>%1 не удалось прочитать (%2); в него ничего не записывается</translation>
    </message>
    <message>
        <source>%1 is far larger than these tools write; it is left as it is and nothing is written to it</source>
        <translation>%1 намного больше, чем пишут эти программы; он остаётся как есть, и в него ничего не записывается</translation>
    </message>
    <message>
        <source>%1 could not be written: another program holds it</source>
        <translation>не удалось записать %1: его держит другая программа</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>не удалось записать %1: %2</translation>
    </message>
</context>
<context>
    <name>TrendWindow</name>
    <message>
        <source>cardbuf: trend</source>
        <translation>cardbuf: тренд</translation>
    </message>
    <message>
        <source>time, s</source>
        <translation>время, с</translation>
    </message>
    <message>
        <source>value</source>
        <translation>значение</translation>
    </message>
    <message>
        <source>Span:</source>
        <translation>Интервал:</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 мин</translation>
    </message>
    <message>
        <source>Scale:</source>
        <translation>Масштаб:</translation>
    </message>
    <message>
        <source>current card</source>
        <translation>текущая карта</translation>
    </message>
    <message>
        <source>every line</source>
        <translation>все кривые</translation>
    </message>
    <message>
        <source>What the value axis fits: the lines of the card polled now (whole replies with a good CRC where there are any), or every line in view</source>
        <translation>По чему подбирается ось значений: по кривым карты, опрашиваемой сейчас (по целым ответам с верной CRC, где они есть), или по всем видимым кривым</translation>
    </message>
    <message>
        <source>Recording stopped</source>
        <translation>Запись остановлена</translation>
    </message>
    <message>
        <source>Could not record</source>
        <translation>Не удалось начать запись</translation>
    </message>
    <message>
        <source>Record the polling to a CSV file</source>
        <translation>Записывать опрос в файл CSV</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>Файлы CSV (*.csv);;Все файлы (*)</translation>
    </message>
    <message numerus="yes">
        <source>%n line</source>
        <translation>
            <numerusform>%n строка</numerusform>
            <numerusform>%n строки</numerusform>
            <numerusform>%n строк</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n lines</source>
        <translation>
            <numerusform>%n строка</numerusform>
            <numerusform>%n строки</numerusform>
            <numerusform>%n строк</numerusform>
        </translation>
    </message>
    <message>
        <source>Recording to %1: %2</source>
        <translation>Идёт запись в %1: %2</translation>
    </message>
    <message>
        <source>%1: %2 in %3</source>
        <translation>%1: %2 в %3</translation>
    </message>
    <message>
        <source>Recorded %1 to %2</source>
        <translation>Записано %1 в %2</translation>
    </message>
    <message>
        <source>Not recording</source>
        <translation>Запись не ведётся</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Остановить запись</translation>
    </message>
    <message>
        <source>Record…</source>
        <translation>Записать…</translation>
    </message>
    <message>
        <source>, CRC bad</source>
        <translation>, ошибка CRC</translation>
    </message>
    <message>
        <source>  (a garbled reply beyond the scale)</source>
        <translation>  (искажённый ответ за пределами шкалы)</translation>
    </message>
    <message>
        <source>  (the shortest gaps drawn joined)</source>
        <translation>  (кратчайшие разрывы соединены)</translation>
    </message>
    <message>
        <source>  (the oldest lines left out)</source>
        <translation>  (самые старые кривые не показаны)</translation>
    </message>
    <message>
        <source>card %1</source>
        <translation>карта %1</translation>
    </message>
    <message>
        <source>Recording stopped when the trend window was closed</source>
        <translation>Запись остановлена: окно тренда закрыто</translation>
    </message>
    <message numerus="yes">
        <source>Card %1, %n bytes</source>
        <translation>
            <numerusform>Карта %1, %n байт</numerusform>
            <numerusform>Карта %1, %n байта</numerusform>
            <numerusform>Карта %1, %n байт</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>cardbuf</name>
    <message>
        <source>Trend…</source>
        <translation>Тренд…</translation>
    </message>
    <message>
        <source>card %1 has no row in the grid (identifiers in the tooltip)</source>
        <translation>для карты %1 нет строки в таблице (идентификаторы — в подсказке)</translation>
    </message>
    <message>
        <source>cards %1 to %2 have no row in the grid (identifiers in the tooltip)</source>
        <translation>для карт %1–%2 нет строк в таблице (идентификаторы — в подсказке)</translation>
    </message>
    <message>
        <source>Card %1: %2</source>
        <translation>Карта %1: %2</translation>
    </message>
    <message>
        <source>card %1 did not answer</source>
        <translation>карта %1 не ответила</translation>
    </message>
    <message>
        <source>, so card %1 was not asked</source>
        <translation>, поэтому карта %1 не опрошена</translation>
    </message>
    <message>
        <source>, so cards %1 to %2 were not asked</source>
        <translation>, поэтому карты %1–%2 не опрошены</translation>
    </message>
    <message>
        <source>cards above %1 would repeat the registers of cards 1 to %1 and were not asked</source>
        <translation>карты с номерами больше %1 повторили бы регистры карт 1–%1 и не опрошены</translation>
    </message>
    <message>
        <source>Card %1 has no buffer to poll (cards are 1 to 8): nothing was sent</source>
        <translation>У карты %1 нет буфера для опроса (карты 1–8): ничего не отправлено</translation>
    </message>
    <message>
        <source>Polling goes on.</source>
        <translation>Опрос продолжается.</translation>
    </message>
</context>
<context>
    <name>pkl_set</name>
    <message>
        <source>The search stopped at address %1.</source>
        <translation>Поиск остановлен на адресе %1.</translation>
    </message>
    <message>
        <source>The search that was cut is not resumed: start it again.</source>
        <translation>Прерванный поиск не возобновляется: запустите его снова.</translation>
    </message>
</context>
<context>
    <name>velmar_event</name>
    <message>
        <source>%1: no answer at %2 baud</source>
        <translation>%1: нет ответа на скорости %2 бод</translation>
    </message>
    <message>
        <source>%1: the answer begins with 0x%2, not 0x7D</source>
        <translation>%1: ответ начинается с 0x%2, а не с 0x7D</translation>
    </message>
</context>
<context>
    <name>velmar_set</name>
    <message>
        <source>%1: no answer to the probe</source>
        <translation>%1: нет ответа на проверочный запрос</translation>
    </message>
    <message>
        <source>%1: the answer began with byte %2</source>
        <translation>%1: ответ начался с байта %2</translation>
    </message>
    <message>
        <source>The table %1 did not load completely. Nothing is sent until ReadFile loads a table without an error.</source>
        <translation>Таблица %1 загружена не полностью. Ничего не отправляется, пока ReadFile не загрузит таблицу без ошибок.</translation>
    </message>
    <message>
        <source> Stopped!</source>
        <translation> Остановлено!</translation>
    </message>
    <message>
        <source>The upload stopped: the table %1 did not load completely.</source>
        <translation>Передача остановлена: таблица %1 загружена не полностью.</translation>
    </message>
    <message>
        <source>The upload stopped after %1 of %2 rows and %3 threshold records.</source>
        <translation>Передача остановлена; отправлено строк: %1 из %2, записей порогов: %3.</translation>
    </message>
    <message>
        <source> Port lost!</source>
        <translation> Порт потерян!</translation>
    </message>
    <message>
        <source> No port!</source>
        <translation> Нет порта!</translation>
    </message>
    <message>
        <source>No port is open (press Connect).</source>
        <translation>Порт не открыт (нажмите Connect).</translation>
    </message>
    <message>
        <source> Not sent!</source>
        <translation> Не отправлено!</translation>
    </message>
    <message>
        <source>Only %1 of %2 bytes left within the write time-out.</source>
        <translation>За тайм-аут записи отправлено байтов: %1 из %2.</translation>
    </message>
    <message>
        <source>The upload that was cut is not resumed: start it again.</source>
        <translation>Прерванная загрузка не возобновляется: запустите её снова.</translation>
    </message>
</context>
</TS>
