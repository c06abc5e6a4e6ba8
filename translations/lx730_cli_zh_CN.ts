<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>lx730::cli</name>
    <message>
        <source>cannot write the output: %1</source>
        <translation>无法写出输出：%1</translation>
    </message>
    <message>
        <source>cannot write the output</source>
        <translation>无法写出输出</translation>
    </message>
    <message>
        <source>%1: </source>
        <translation>%1：</translation>
    </message>
    <message>
        <source>serial number read</source>
        <translation>读取序列号</translation>
    </message>
    <message>
        <source>identification code read</source>
        <translation>读取识别码</translation>
    </message>
    <message>
        <source>information read</source>
        <translation>读取加密锁信息</translation>
    </message>
    <message>
        <source>model</source>
        <translation>加密锁型号</translation>
    </message>
    <message>
        <source>storage size</source>
        <translation>存储区大小</translation>
    </message>
    <message>
        <source>production date</source>
        <translation>生产日期</translation>
    </message>
    <message>
        <source>serial number</source>
        <translation>加密锁序列号</translation>
    </message>
    <message>
        <source>management password change</source>
        <translation>修改管理密码</translation>
    </message>
    <message>
        <source>login password programming</source>
        <translation>写入登录密码</translation>
    </message>
    <message>
        <source>identification code write</source>
        <translation>修改识别码</translation>
    </message>
    <message>
        <source>zone read</source>
        <translation>读存储区</translation>
    </message>
    <message>
        <source>zone write</source>
        <translation>写存储区</translation>
    </message>
    <message>
        <source>3DES key write</source>
        <translation>写入3DES密钥</translation>
    </message>
    <message>
        <source>encryption</source>
        <translation>加密</translation>
    </message>
    <message>
        <source>decryption</source>
        <translation>解密</translation>
    </message>
    <message>
        <source>no key with serial %1 is attached (%2 found)</source>
        <translation>未插入序列号为%1的加密锁（找到%2只）</translation>
    </message>
    <message>
        <source>no key %1: %2 found (counted from 0)</source>
        <translation>没有第%1号加密锁：找到%2只（从0开始编号）</translation>
    </message>
    <message>
        <source>management login</source>
        <translation>验证管理密码</translation>
    </message>
    <message>
        <source>logout</source>
        <translation>退出登录</translation>
    </message>
    <message>
        <source>key search</source>
        <translation>查找设备</translation>
    </message>
    <message>
        <source>%1 holds a character GBK cannot hold (or is not valid %2); nothing was sent to the key</source>
        <translation>%1含有GBK无法表示的字符（或不是有效的%2文本），未向加密锁发送任何内容</translation>
    </message>
    <message>
        <source>%1 is empty once blanks and control characters are trimmed</source>
        <translation>%1去掉空白和控制字符后为空</translation>
    </message>
    <message>
        <source>%1 holds a zero byte</source>
        <translation>%1含有零字节</translation>
    </message>
    <message>
        <source>%1 takes %2 bytes in GBK; the key holds at most %3</source>
        <translation>%1按GBK编码占%2字节，加密锁最多只能保存%3字节</translation>
    </message>
    <message>
        <source>produced: %1</source>
        <translation>已生产：%1</translation>
    </message>
    <message>
        <source>left: %1</source>
        <translation>未处理：%1</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation>未知命令“%1”</translation>
    </message>
    <message>
        <source>--key needs a key index</source>
        <translation>--key 需要加密锁编号</translation>
    </message>
    <message>
        <source>key index &apos;%1&apos; is not a number from 0 up</source>
        <translation>加密锁编号“%1”不是从0起的数字</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 需要一个值</translation>
    </message>
    <message>
        <source>zone &apos;%1&apos; is not 0, 1 or 2</source>
        <translation>存储区“%1”不是0、1或2</translation>
    </message>
    <message>
        <source>%1 is not hexadecimal bytes (two digits each)</source>
        <translation>%1不是十六进制字节（每字节两位数字）</translation>
    </message>
    <message>
        <source>%1 must be %2 bytes (%3 hex digits)</source>
        <translation>%1必须为%2字节（%3位十六进制数字）</translation>
    </message>
    <message>
        <source>DATA must be a whole number of 8-byte blocks, at least one</source>
        <translation>DATA的长度必须为8字节的整数倍，且至少8字节</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a folder, not a file</source>
        <translation>“%1”是文件夹，不是文件</translation>
    </message>
    <message>
        <source>cannot open &apos;%1&apos;: %2</source>
        <translation>无法打开“%1”：%2</translation>
    </message>
    <message>
        <source>cannot read &apos;%1&apos;</source>
        <translation>无法读取“%1”</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds more than %2 bytes; zone %3 takes exactly %2</source>
        <translation>“%1”超过%2字节，存储区%3必须正好为%2字节</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds %2 bytes; zone %3 takes exactly %4</source>
        <translation>“%1”为%2字节，存储区%3必须正好为%4字节</translation>
    </message>
    <message>
        <source>DATA cannot come from standard input here</source>
        <translation>此处DATA不能来自标准输入</translation>
    </message>
    <message>
        <source>DATA on standard input is longer than %1 bytes</source>
        <translation>标准输入中的DATA超过%1字节</translation>
    </message>
    <message>
        <source>seed code</source>
        <translation>种子码</translation>
    </message>
    <message>
        <source>identification code</source>
        <translation>识别码</translation>
    </message>
    <message>
        <source>no %1 was given</source>
        <translation>未输入%1</translation>
    </message>
    <message>
        <source>management password</source>
        <translation>管理密码</translation>
    </message>
    <message>
        <source>new management password</source>
        <translation>新管理密码</translation>
    </message>
    <message>
        <source>new management password again</source>
        <translation>确认新管理密码</translation>
    </message>
    <message>
        <source>the two new management passwords differ</source>
        <translation>两次输入的新管理密码不相同</translation>
    </message>
    <message>
        <source>3DES key</source>
        <translation>3DES密钥</translation>
    </message>
    <message>
        <source>3DES key again</source>
        <translation>确认3DES密钥</translation>
    </message>
    <message>
        <source>the two 3DES keys differ</source>
        <translation>两次输入的3DES密钥不相同</translation>
    </message>
    <message>
        <source>--raw is for read-zone only</source>
        <translation>--raw 只能用于 read-zone</translation>
    </message>
    <message>
        <source>--raw and --json cannot go together</source>
        <translation>--raw 和 --json 不能同时使用</translation>
    </message>
    <message>
        <source>list shows every key; --key does not apply</source>
        <translation>list 列出所有加密锁，不能使用 --key</translation>
    </message>
    <message>
        <source>produce works on every key; --key does not apply</source>
        <translation>produce 处理所有加密锁，不能使用 --key</translation>
    </message>
    <message>
        <source>--csv and --json cannot go together</source>
        <translation>--csv 和 --json 不能同时使用</translation>
    </message>
    <message>
        <source>--journal is for produce and journal only</source>
        <translation>--journal 只能用于 produce 和 journal</translation>
    </message>
    <message>
        <source>--serial names one key; list and produce work on every key</source>
        <translation>--serial 指定一只加密锁，而 list 和 produce 处理所有加密锁</translation>
    </message>
    <message>
        <source>--key and --serial cannot go together</source>
        <translation>--key 和 --serial 不能同时使用</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>未知选项“%1”</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>未指定命令</translation>
    </message>
    <message>
        <source>%1 takes %2 argument(s), not %3</source>
        <translation>%1 需要%2个参数，而不是%3个</translation>
    </message>
    <message>
        <source>a line of standard input is longer than %1 bytes</source>
        <translation>标准输入的一行超过%1字节</translation>
    </message>
    <message>
        <source>a typed line is longer than %1 bytes</source>
        <translation>输入的一行超过%1字节</translation>
    </message>
    <message>
        <source>the key read back other than was written</source>
        <translation>加密锁读回的数据与写入的不一致</translation>
    </message>
    <message>
        <source>no record matches</source>
        <translation>没有匹配的记录</translation>
    </message>
    <message>
        <source>records</source>
        <translation>记录数</translation>
    </message>
    <message>
        <source>by batch</source>
        <translation>按批次</translation>
    </message>
    <message>
        <source>by station</source>
        <translation>按工位</translation>
    </message>
    <message>
        <source>by result</source>
        <translation>按结果</translation>
    </message>
    <message>
        <source>keys produced per hour (UTC), by station</source>
        <translation>每小时各工位生产的数量（UTC）</translation>
    </message>
    <message>
        <source>failures by result code</source>
        <translation>按错误码统计的失败</translation>
    </message>
    <message>
        <source>%1 &apos;%2&apos; is not 32 hexadecimal digits</source>
        <translation>%1“%2”不是32位十六进制数字</translation>
    </message>
    <message>
        <source>%1 takes YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, local time or ending in Z or an offset such as +08:00, not &apos;%2&apos;</source>
        <translation>%1 的格式为 YYYY-MM-DD、YYYY-MM-DDTHH:MM 或 YYYY-MM-DDTHH:MM:SS，本地时间，或以Z或+08:00这样的时差结尾，而不是“%2”</translation>
    </message>
    <message>
        <source>--last takes a number of records from 1 up, not &apos;%1&apos;</source>
        <translation>--last 需要一个从1起的记录数，而不是“%1”</translation>
    </message>
    <message>
        <source>batch</source>
        <translation>批次</translation>
    </message>
    <message>
        <source>%1 is for journal only</source>
        <translation>%1 只能用于 journal</translation>
    </message>
    <message>
        <source>--stats counts; --csv, --last and --newest-first do not apply</source>
        <translation>--stats 只做统计，不能使用 --csv、--last 和 --newest-first</translation>
    </message>
    <message>
        <source>Try &apos;lx730 --help&apos; for more information.</source>
        <translation>请用“lx730 --help”查看用法。</translation>
    </message>
    <message>
        <source>no such file or folder</source>
        <translation>没有这个文件或文件夹</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>权限不足</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>这是一个文件夹</translation>
    </message>
    <message>
        <source>a part of the path is not a folder</source>
        <translation>路径中有一部分不是文件夹</translation>
    </message>
    <message>
        <source>no space left on the device</source>
        <translation>设备上没有剩余空间</translation>
    </message>
    <message>
        <source>read-only file system</source>
        <translation>只读文件系统</translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation>输入/输出错误</translation>
    </message>
    <message>
        <source>too many open files</source>
        <translation>打开的文件过多</translation>
    </message>
    <message>
        <source>file name too long</source>
        <translation>文件名过长</translation>
    </message>
    <message>
        <source>system error %1</source>
        <translation>系统错误%1</translation>
    </message>
    <message>
        <source>--journal takes a file, sqlite:///PATH or postgresql://HOST/DB; &apos;%1://&apos; is none of them</source>
        <translation>--journal只接受文件、sqlite:///PATH或postgresql://HOST/DB，“%1://”不是其中之一</translation>
    </message>
    <message>
        <source>serial</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>forwarded: %1</source>
        <translation>已转存：%1</translation>
    </message>
    <message>
        <source>held by another run: %1</source>
        <translation>由另一个生产进程处理：%1</translation>
    </message>
    <message>
        <source>batch: %1/%2</source>
        <translation>本批次：%1/%2</translation>
    </message>
    <message>
        <source>--station needs a name</source>
        <translation>--station 需要一个名称</translation>
    </message>
    <message>
        <source>batch size &apos;%1&apos; is not a number from 1 up</source>
        <translation>批量数量“%1”不是从1起的数字</translation>
    </message>
    <message>
        <source>--verify and --batch-size are for produce only</source>
        <translation>--verify 和 --batch-size 只能用于 produce</translation>
    </message>
    <message>
        <source>--station is for produce and journal only</source>
        <translation>--station 只能用于 produce 和 journal</translation>
    </message>
    <message>
        <source>usage: lx730 [--key N | --serial S] [--json] COMMAND [ARGS]
  list                       every key found: index, serial, identification code
  info                       model, storage size, production date, serial, identification code
  verify                     management login
  set-management-password    logs in, then sets the new management password
  set-login-password SEED    logs in, derives and programs the login password, prints its
                             32 characters
  set-id CODE                logs in, writes the identification code
  read-zone [--raw] Z        logs in, prints zone Z (0, 1 or 2) as lowercase hex, 16 bytes
                             (32 digits) a line, no offsets; --raw: the bytes themselves
  write-zone Z FILE          logs in, writes FILE, which must hold exactly the zone&apos;s size
                             (zone 0: 1024 bytes, zones 1 and 2: 512), to zone Z
  set-3des-key               writes the 24-byte 3DES key, read as 48 hex digits like a
                             password
  encrypt IV DATA            3DES-CBC with the key&apos;s stored key; IV (8 bytes) and DATA
  decrypt IV DATA            (whole 8-byte blocks) in hex, DATA &quot;-&quot; for standard input
                             (line ends and blanks between digits ignored); prints
                             lowercase hex
  produce [--verify] [--station NAME] [--batch-size N] PROFILE
                             writes a production profile&apos;s parameters into every key, as
                             the console&apos;s single-key production does; prints a line a
                             key (index, serial, steps done of 8, then &quot;ok&quot; or the first
                             failing step&apos;s result code, with &quot;resumed&quot; and the station
                             and time of the run a crash interrupted; or
                             &quot;already-produced&quot; or &quot;held-by&quot; with the station and time
                             of the row that says so; &quot;spooled&quot; when the key&apos;s row waits
                             in the spool), the count produced and any keys left
                             untouched or held by another run
                             Every key is recorded in the production journal as started
                             before its first write and completed after its last; a key
                             left started is resumed, a key another run is producing is
                             left to it. A journal that cannot take a row stops it before
                             the next key. SIGINT, SIGTERM or SIGHUP finish the key in
                             progress, then stop it (121); a second signal stops at once.
                             --verify: after the eight steps, log in with the new password
                             and read back the identification code, the zones and (by
                             encrypting a block) the 3DES key; a key that differs fails
                             with 120 (also on when the production window&apos;s check box is)
                             --station NAME: the station in the journal (default: the
                             setting [production] station, else the host name)
                             --batch-size N: at most N keys of this batch, across every
                             station sharing the journal; stops when the batch is full
  journal [FILTERS] [--last N] [--newest-first] [--csv]
                             the production journal&apos;s records, oldest first, written
                             as they are read: time (UTC), serial, result, result code,
                             steps, verification, station, operator, batch; --json: an
                             array of objects; --csv: CSV with a header (a text starting
                             with = + - @ gets a leading &apos;); --last N: the newest N only;
                             says on standard error when no record matches
  journal --stats [FILTERS]  the matching records counted by batch, station and result,
                             keys produced per hour and station, failures by result code
                             FILTERS: --serial S, --batch B (32 hex digits, either
                             case), --station NAME, --result produced|resumed|
                             failed|already-produced|started|interrupted, --since
                             TIME, --until TIME (both ends included); TIME:
                             YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, local
                             time unless it ends in Z or an offset such as +08:00
  journal sync               forwards the rows produce had to keep in the spool
                             ($XDG_DATA_HOME/lx730/spool.sqlite) to the journal; a row
                             forwarded twice is stored once
options:
  -h, --help
            print this help and stop
  --version print the version and stop
  --key N   work on key N of the search, counted from 0 (default 0)
  --serial S
            work on the key with serial S (32 hex digits as list prints them, either
            case); for journal: only that key&apos;s records
  --journal URL
            the journal of produce and journal: a file, sqlite:///PATH or
            postgresql://HOST/DB (credentials from ~/.pgpass or a service file);
            default: the console&apos;s setting, else $XDG_DATA_HOME/lx730/journal.sqlite
  --json    print one JSON object: &quot;result&quot;, the command&apos;s fields, &quot;error&quot; on failure
Passwords and the 3DES key are read from the terminal without echo, or one a line
from standard input when it is not a terminal; never from the command line. Texts go to the key in GBK, at most 32 bytes each.
Exit status: 0; the result code of the first key operation that failed (1 when key N
does not exist); 120 when produce --verify read back other than it wrote; 121 when
produce stopped on a signal; 122 when no
key with serial S is attached; 123 when the journal cannot be opened, read or written;
124 when produce left attached keys untouched (more than 8, or silent at the search);
125 for a command line or text refused before any key is touched.
</source>
        <translation>用法：lx730 [--key N | --serial S] [--json] 命令 [参数]
  list                       列出找到的所有加密锁：编号、序列号、识别码
  info                       加密锁型号、存储区大小、生产日期、序列号、识别码
  verify                     验证管理密码
  set-management-password    验证管理密码后设置新管理密码
  set-login-password SEED    验证管理密码后，由种子码计算并写入登录密码，
                             打印这32个字符
  set-id CODE                验证管理密码后写入识别码
  read-zone [--raw] Z        验证管理密码后，以小写十六进制打印存储区Z（0、1或2），
                             每行16字节（32位数字），不带偏移量；
                             --raw：直接输出原始字节
  write-zone Z FILE          验证管理密码后，把FILE写入存储区Z；FILE的大小必须
                             与存储区相同（存储区0：1024字节，存储区1和2：512字节）
  set-3des-key               写入24字节的3DES密钥，像密码一样读入48位十六进制数字
  encrypt IV DATA            用锁中保存的密钥做3DES-CBC运算；IV（8字节）和DATA
  decrypt IV DATA            （8字节的整数倍）为十六进制，DATA为&quot;-&quot;时从标准输入
                             读取（忽略换行和数字间的空白）；打印小写十六进制
  produce [--verify] [--station NAME] [--batch-size N] PROFILE
                             把生产配置文件中的参数写入每只加密锁，与管理工具的
                             单锁生产相同；每只锁打印一行（编号、序列号、已完成的
                             步骤数/8，然后是&quot;ok&quot;或第一个失败步骤的错误码，被中断
                             的锁再加&quot;resumed&quot;和中断那次生产的工位与时间；或者是
                             &quot;already-produced&quot;或&quot;held-by&quot;加上相应记录的工位与时间；
                             记录暂存在本机时加&quot;spooled&quot;），然后打印已生产的数量、
                             未处理的和由另一个生产进程处理的加密锁。
                             每只锁在第一次写入前记为started，最后一步后记为完成；
                             仍为started的锁会被重新生产，另一个生产进程正在处理的
                             锁留给它。生产记录无法写入时，在下一只锁之前停止。
                             SIGINT、SIGTERM或SIGHUP：完成正在处理的锁后停止（121）；
                             第二个信号立即停止。
                             --verify：八个步骤完成后，用新管理密码登录，读回
                             识别码、各存储区，并通过加密一个数据块检查3DES密钥；
                             不一致的锁以120失败（生产窗口勾选了写入后校验时也会校验）
                             --station NAME：记入生产记录的工位（默认：设置
                             [production] station，否则为主机名）
                             --batch-size N：本批次在共用生产记录的所有工位上最多
                             生产N只；批次满时停止
  journal [FILTERS] [--last N] [--newest-first] [--csv]
                             生产记录，按时间从早到晚，边读边输出：时间（UTC）、
                             序列号、结果、错误码、步骤数、校验、工位、操作员、
                             批次；--json：对象数组；--csv：带表头的CSV（以
                             = + - @ 开头的文本前加 &apos;）；--last N：只列出最新的N条；
                             没有匹配的记录时在标准错误上说明
  journal --stats [FILTERS]  统计匹配的记录：按批次、工位和结果计数，每小时各工位
                             生产的数量，按错误码统计的失败
                             FILTERS：--serial S、--batch B（32位十六进制数字，
                             大小写均可）、--station 工位名、--result produced|resumed|
                             failed|already-produced|started|interrupted、--since TIME、--until TIME（含两端）；
                             TIME：YYYY-MM-DD、YYYY-MM-DDTHH:MM或YYYY-MM-DDTHH:MM:SS，
                             本地时间，以Z或+08:00这样的时差结尾时除外
  journal sync               把produce暂存在本机的记录（$XDG_DATA_HOME/lx730/spool.sqlite）
                             转存到生产记录；同一条记录转存两次也只保存一次
选项：
  -h, --help
            打印本帮助后退出
  --version 打印版本后退出
  --key N   操作查找到的第N只加密锁，从0开始编号（默认为0）
  --serial S
            操作序列号为S的加密锁（32位十六进制数字，与list的输出相同，
            大小写均可）；用于journal时：只列出这只锁的记录
  --journal URL
            produce和journal使用的生产记录：文件、sqlite:///PATH或
            postgresql://HOST/DB（凭据取自~/.pgpass或服务文件）；
            默认：管理工具的设置，否则为$XDG_DATA_HOME/lx730/journal.sqlite
  --json    打印一个JSON对象：&quot;result&quot;、命令的各字段，失败时还有&quot;error&quot;
密码和3DES密钥从终端读取且不回显；标准输入不是终端时，每行读取一个；
绝不从命令行读取。文本以GBK编码写入加密锁，每项最多32字节。
退出状态：0；第一个失败的加密锁操作的错误码（第N只锁不存在时为1）；
produce --verify读回的数据与写入的不一致时为120；produce因信号停止时为121；
未插入序列号为S的加密锁时为122；
生产记录无法打开、读取或写入时为123；produce留下未处理的加密锁时为124（超过8只，
或查找时无响应）；命令行或文本在操作任何加密锁之前被拒绝时为125。
</translation>
    </message>
    <message>
        <source>waiting for the journal, held by another program</source>
        <translation>正在等待生产记录，它正被另一个程序占用</translation>
    </message>
    <message>
        <source>--result takes produced, resumed, failed, already-produced, started or interrupted, not &apos;%1&apos;</source>
        <translation>--result 的值为 produced、resumed、failed、already-produced、started 或 interrupted，而不是“%1”</translation>
    </message>
    <message>
        <source>%1 failed: %2 (result code %3)</source>
        <translation>%1失败：%2（错误码：%3）</translation>
    </message>
    <message>
        <source>journal works on no key; --key does not apply</source>
        <translation>journal 不处理加密锁，不能使用 --key</translation>
    </message>
    <message>
        <source>journal sync forwards every row; --serial does not apply</source>
        <translation>journal sync 转发所有记录，不能使用 --serial</translation>
    </message>
    <message>
        <source>batch progress, keys produced of its size</source>
        <translation>批次进度（已生产/批量数量）</translation>
    </message>
</context>
</TS>
