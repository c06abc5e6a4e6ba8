<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>lx730::console::KeyText</name>
    <message>
        <source>加密锁已被拔出，请插好锁后重新查找设备！</source>
        <translation>The key has been removed. Plug it in and find it again.</translation>
    </message>
    <message>
        <source>请重新验证管理密码再做此操作！</source>
        <translation>Please verify the management password again before retrying.</translation>
    </message>
</context>
<context>
    <name>lx730::console::MessageBox</name>
    <message>
        <source>操作提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>错误提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>是(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>否(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
</context>
<context>
    <name>lx730::console::TDESForm</name>
    <message>
        <source>3DES算法设置</source>
        <translation>3DES Settings</translation>
    </message>
    <message>
        <source>3DES密钥设置</source>
        <translation>3DES key</translation>
    </message>
    <message>
        <source>3DES密钥(长度为24字节)</source>
        <translation>3DES key (24 bytes)</translation>
    </message>
    <message>
        <source>写  入</source>
        <translation>&amp;Write</translation>
    </message>
    <message>
        <source>3DES测试</source>
        <translation>3DES test</translation>
    </message>
    <message>
        <source>初始化向量(IV)：</source>
        <translation>Initialization vector (IV):</translation>
    </message>
    <message>
        <source>输入数据进行加、解密，数据长度必须为8的倍数</source>
        <translation>Data to encrypt or decrypt; its length must be a multiple of 8</translation>
    </message>
    <message>
        <source>加解密数据长度</source>
        <translation>Data length</translation>
    </message>
    <message>
        <source>加  密</source>
        <translation>&amp;Encrypt</translation>
    </message>
    <message>
        <source>解  密</source>
        <translation>&amp;Decrypt</translation>
    </message>
    <message>
        <source>3DES密钥设置失败，错误码：</source>
        <translation>Writing the 3DES key failed, error code: </translation>
    </message>
    <message>
        <source>3DES密钥已成功写入锁中！</source>
        <translation>The 3DES key has been written to the key.</translation>
    </message>
    <message>
        <source>加密失败，错误码：</source>
        <translation>Encryption failed, error code: </translation>
    </message>
    <message>
        <source>解密失败，错误码：</source>
        <translation>Decryption failed, error code: </translation>
    </message>
</context>
<context>
    <name>lx730::console::THelpForm</name>
    <message>
        <source>工具帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>LX64 Setup 1.0版 </source>
        <translation>LX64 Setup version 1.0 </translation>
    </message>
    <message>
        <source>    通过LX64管理工具可对加密锁参数进行设置，除单步修改锁中参数之外，还提供“单<byte value="xd"/>锁生产”，将单步修改操作集成在一起执行，方便用户快速初始化加密锁</source>
        <translation>    The LX64 management tool sets a key&apos;s parameters one at a time, or all<byte value="xd"/>at once with &quot;Production&quot;, to initialize many keys quickly.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>注意事项</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>1.请先“查找设备”，找到加密锁，验证管理密码后可修改加密锁其它参数</source>
        <translation>1. Find the key, verify its management password, then change the rest.</translation>
    </message>
    <message>
        <source>2.管理密码：默认密码为：kavol，设置的最大长度为32位，修改后的密码请牢记</source>
        <translation>2. Management password: kavol by default, up to 32 chars; remember it.</translation>
    </message>
    <message>
        <source>管理密码具有最高权限，如果忘记只能邮寄我公司进行清零处理</source>
        <translation>It has full rights; if forgotten, only we can reset the key.</translation>
    </message>
    <message>
        <source>3.种子码：  计算登录密码时所用参数，最大长度为32位</source>
        <translation>3. Seed code: the login password is made from it; up to 32 characters.</translation>
    </message>
    <message>
        <source>4.登录密码：由【管理密码】+【种子码】计算得来，32位定长，种子码由用户自</source>
        <translation>4. Login password: made from the management password and the</translation>
    </message>
    <message>
        <source>行定义，长度不能超过32位，输入不同的种子码计算的登录密码不</source>
        <translation>seed code, always 32 characters. The seed code is yours</translation>
    </message>
    <message>
        <source>同，若要计算出相同的登录密码，须管理密码、种子码一一对应</source>
        <translation>(up to 32); the same password and seed give the same one.</translation>
    </message>
    <message>
        <source>5.软件名称：默认为32个F，用户可将软件名称或自定义编码写入，区分不同的软件</source>
        <translation>5. Software name: 32 F&apos;s by default; write your program&apos;s name</translation>
    </message>
    <message>
        <source>对应不同的加密锁</source>
        <translation>or a code into it, so that each program has keys of its own.</translation>
    </message>
    <message>
        <source>6.单锁生产：如果有多只锁做相同参数设置，可采用单锁生产，此操作将单只锁的</source>
        <translation>6. Production: to give many keys the same settings, Production writes</translation>
    </message>
    <message>
        <source>全部参数设置集成在一起执行</source>
        <translation>all of a key&apos;s settings in one go.</translation>
    </message>
</context>
<context>
    <name>lx730::console::THexByteEditor</name>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>粘贴(&amp;V)</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>数据位置或长度超出数据范围</source>
        <translation>Data position/length out of data bounds</translation>
    </message>
    <message>
        <source>这些数据的大小是固定的，不能插入或删除字节。</source>
        <translation>These bytes have a fixed size: bytes cannot be inserted or removed.</translation>
    </message>
    <message>
        <source>剪贴板中不是成对的十六进制数字，没有粘贴。</source>
        <translation>The clipboard does not hold pairs of hex digits; nothing was pasted.</translation>
    </message>
    <message>
        <source>只粘贴了%1个字节中的%2个：粘贴到数据末尾为止。</source>
        <translation>Only %2 of %1 bytes were pasted: a paste stops at the end of the data.</translation>
    </message>
    <message>
        <source>%1个字符没有单字节编码，没有粘贴。</source>
        <translation>%1 character(s) have no single-byte code and were not pasted.</translation>
    </message>
    <message>
        <source>剪贴板中没有可粘贴的内容。</source>
        <translation>The clipboard holds nothing to paste.</translation>
    </message>
    <message>
        <source>剪切(&amp;T)</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>全选(&amp;A)</source>
        <translation>Select &amp;All</translation>
    </message>
    <message>
        <source>插入</source>
        <translation>INS</translation>
    </message>
</context>
<context>
    <name>lx730::console::TJournalForm</name>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Verification</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>生产记录</source>
        <translation>Production journal</translation>
    </message>
    <message>
        <source>序列号：</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>&amp;Search</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>&amp;Export CSV</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>produced</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>已生产过</source>
        <translation>already produced</translation>
    </message>
    <message>
        <source>校验通过</source>
        <translation>verified</translation>
    </message>
    <message>
        <source>校验不符</source>
        <translation>mismatch</translation>
    </message>
    <message>
        <source>未校验</source>
        <translation>not checked</translation>
    </message>
    <message>
        <source>读回的数据与写入的不一致</source>
        <translation>read back other than written</translation>
    </message>
    <message>
        <source>没有匹配的记录</source>
        <translation>No record matches.</translation>
    </message>
    <message>
        <source>开头几位即可</source>
        <translation>the first digits will do</translation>
    </message>
    <message>
        <source>批次：</source>
        <translation>Batch:</translation>
    </message>
    <message>
        <source>工位：</source>
        <translation>Station:</translation>
    </message>
    <message>
        <source>结果：</source>
        <translation>Result:</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>起始日期</source>
        <translation>From</translation>
    </message>
    <message>
        <source>截止日期</source>
        <translation>To</translation>
    </message>
    <message>
        <source>批次</source>
        <translation>Batch</translation>
    </message>
    <message>
        <source>工位</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>错误码</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>生产统计图</source>
        <translation>Production chart</translation>
    </message>
    <message>
        <source>每小时生产数量（按工位，最近%1小时）</source>
        <translation>Keys produced per hour, by station (latest %1 hours)</translation>
    </message>
    <message>
        <source>失败次数</source>
        <translation>Failures</translation>
    </message>
    <message>
        <source>失败（按错误码）</source>
        <translation>Failures by result code</translation>
    </message>
    <message>
        <source>统计图</source>
        <translation>&amp;Chart</translation>
    </message>
    <message>
        <source>续产成功</source>
        <translation>Resumed</translation>
    </message>
    <message>
        <source>已开始</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>已中断</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>本批次进度：%1/%2</source>
        <translation>Batch progress: %1/%2</translation>
    </message>
</context>
<context>
    <name>lx730::console::TMainForm</name>
    <message>
        <source>LX730管理工具</source>
        <translation>LX730 Management Tool</translation>
    </message>
    <message>
        <source>LX730管理工具 2.2版</source>
        <translation>LX730 Management Tool 2.2</translation>
    </message>
    <message>
        <source>查找设备</source>
        <translation>&amp;Find key</translation>
    </message>
    <message>
        <source>输入管理密码：</source>
        <translation>Management password:</translation>
    </message>
    <message>
        <source>验证管理密码</source>
        <translation>&amp;Verify password</translation>
    </message>
    <message>
        <source>1.修改管理密码</source>
        <translation>1. Change &amp;management password…</translation>
    </message>
    <message>
        <source>2.修改  识别码</source>
        <translation>2. Change &amp;identification code…</translation>
    </message>
    <message>
        <source>3.修改登录密码</source>
        <translation>3. Set &amp;login password…</translation>
    </message>
    <message>
        <source>4.存储区 读 写</source>
        <translation>4. &amp;Storage zones…</translation>
    </message>
    <message>
        <source>5.3DES算法设置</source>
        <translation>5. &amp;3DES key and test…</translation>
    </message>
    <message>
        <source>帮  助</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>单锁生产</source>
        <translation>&amp;Production…</translation>
    </message>
    <message>
        <source>退  出</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>请查找设备，只支持单锁设置</source>
        <translation>Find the key; one key at a time is supported</translation>
    </message>
    <message>
        <source>加密锁型号：    </source>
        <translation>Model:                </translation>
    </message>
    <message>
        <source>存储区大小：    </source>
        <translation>Storage size:         </translation>
    </message>
    <message>
        <source>生产日期：      </source>
        <translation>Production date:      </translation>
    </message>
    <message>
        <source>加密锁序列号：  </source>
        <translation>Serial number:        </translation>
    </message>
    <message>
        <source>加密锁识别码：  </source>
        <translation>Identification code:  </translation>
    </message>
    <message>
        <source>未找到请插锁重试！</source>
        <translation>No key found. Plug in a key and try again.</translation>
    </message>
    <message>
        <source>&#x3000;错误码：</source>
        <translation>, error code: </translation>
    </message>
    <message>
        <source>验证管理密码成功</source>
        <translation>Management password verified</translation>
    </message>
    <message>
        <source>验证管理密码失败</source>
        <translation>Management password verification failed</translation>
    </message>
    <message>
        <source>加密锁已被拔出，请重新查找设备！</source>
        <translation>The key has been removed. Find a key again.</translation>
    </message>
</context>
<context>
    <name>lx730::console::TPForm</name>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>单锁生产</source>
        <translation>Production</translation>
    </message>
    <message>
        <source>加密锁参数设置</source>
        <translation>Key settings</translation>
    </message>
    <message>
        <source>管理密码：</source>
        <translation>Management password:</translation>
    </message>
    <message>
        <source>新管理密码：</source>
        <translation>New management password:</translation>
    </message>
    <message>
        <source>种子码：</source>
        <translation>Seed code:</translation>
    </message>
    <message>
        <source>加密锁识别码：</source>
        <translation>Identification code:</translation>
    </message>
    <message>
        <source>第一存储区：</source>
        <translation>Zone 1:</translation>
    </message>
    <message>
        <source>第二存储区：</source>
        <translation>Zone 2:</translation>
    </message>
    <message>
        <source>第三存储区：</source>
        <translation>Zone 3:</translation>
    </message>
    <message>
        <source>3DES密钥：</source>
        <translation>3DES key:</translation>
    </message>
    <message>
        <source>操作信息</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>插锁自动生产</source>
        <translation>&amp;Auto-produce</translation>
    </message>
    <message>
        <source>保存当前设置</source>
        <translation>&amp;Save settings…</translation>
    </message>
    <message>
        <source>加载已存设置</source>
        <translation>&amp;Load settings…</translation>
    </message>
    <message>
        <source>查看生产记录</source>
        <translation>Production &amp;journal…</translation>
    </message>
    <message>
        <source>正在生产。是否在当前加密锁完成后停止生产并关闭窗口？</source>
        <translation>Production is running. Stop it once the current key is finished, and close the window?</translation>
    </message>
    <message>
        <source>文件已存在，是否要覆盖？</source>
        <translation>The file exists. Replace it?</translation>
    </message>
    <message>
        <source>验证管理密码</source>
        <translation>verifying the management password</translation>
    </message>
    <message>
        <source>修改管理密码</source>
        <translation>changing the management password</translation>
    </message>
    <message>
        <source>写入登录密码</source>
        <translation>writing the login password</translation>
    </message>
    <message>
        <source>修改识别码</source>
        <translation>changing the identification code</translation>
    </message>
    <message>
        <source>写第一存储区</source>
        <translation>writing zone 1</translation>
    </message>
    <message>
        <source>写第二存储区</source>
        <translation>writing zone 2</translation>
    </message>
    <message>
        <source>写第三存储区</source>
        <translation>writing zone 3</translation>
    </message>
    <message>
        <source>写入3DES密钥</source>
        <translation>writing the 3DES key</translation>
    </message>
    <message>
        <source>处理中...第%1/%2只锁：%3</source>
        <translation>Working... key %1 of %2: %3</translation>
    </message>
    <message>
        <source>写入后校验</source>
        <translation>&amp;Verify after writing</translation>
    </message>
    <message>
        <source>校验写入的数据</source>
        <translation>reading back what was written</translation>
    </message>
    <message>
        <source>生产设置文件 (*.dat)</source>
        <translation>Production profiles (*.dat)</translation>
    </message>
    <message>
        <source>单锁生产</source>
        <comment>button</comment>
        <translation>&amp;Produce</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>批量数量：</source>
        <translation>Batch size:</translation>
    </message>
    <message>
        <source>不限</source>
        <translation>No limit</translation>
    </message>
</context>
<context>
    <name>lx730::console::TProductionChart</name>
    <message>
        <source>最近%1小时：生产%2只，失败%3次</source>
        <translation>Latest %1 hours: %2 produced, %3 failed</translation>
    </message>
    <message>
        <source>生产开始后，这里显示本批次的进度</source>
        <translation>The batch&apos;s progress shows here once production starts.</translation>
    </message>
    <message>
        <source>无法读取生产记录：%1</source>
        <translation>Cannot read the production journal: %1</translation>
    </message>
</context>
<context>
    <name>lx730::console::TSetAPPNameForm</name>
    <message>
        <source>修改加密锁识别码</source>
        <translation>Change Identification Code</translation>
    </message>
    <message>
        <source>输入新识别码：</source>
        <translation>New identification code:</translation>
    </message>
    <message>
        <source>修  改</source>
        <translation>&amp;Change</translation>
    </message>
    <message>
        <source>取  消</source>
        <translation>C&amp;ancel</translation>
    </message>
    <message>
        <source>加密锁识别码不能为空！</source>
        <translation>The identification code must not be empty.</translation>
    </message>
    <message>
        <source>修改加密锁识别码失败，错误码：</source>
        <translation>Changing the identification code failed, error code: </translation>
    </message>
    <message>
        <source>修改加密锁识别码成功！</source>
        <translation>The identification code has been changed.</translation>
    </message>
</context>
<context>
    <name>lx730::console::TSetSPinForm</name>
    <message>
        <source>修改管理密码</source>
        <translation>Change Management Password</translation>
    </message>
    <message>
        <source>输入新管理密码：</source>
        <translation>New management password:</translation>
    </message>
    <message>
        <source>确认新管理密码：</source>
        <translation>Confirm new password:</translation>
    </message>
    <message>
        <source>修  改</source>
        <translation>&amp;Change</translation>
    </message>
    <message>
        <source>取  消</source>
        <translation>C&amp;ancel</translation>
    </message>
    <message>
        <source>两次密码不相同，请重新输入!</source>
        <translation>The two passwords differ. Please enter them again.</translation>
    </message>
    <message>
        <source>管理密码不能为空，请重新输入!</source>
        <translation>The management password must not be empty. Please enter it again.</translation>
    </message>
    <message>
        <source>修改管理密码失败，错误码：</source>
        <translation>Changing the management password failed, error code: </translation>
    </message>
    <message>
        <source>修改管理密码成功！</source>
        <translation>The management password has been changed.</translation>
    </message>
</context>
<context>
    <name>lx730::console::TSetUPinForm</name>
    <message>
        <source>登录密码修改</source>
        <translation>Change Login Password</translation>
    </message>
    <message>
        <source>输入种子码：</source>
        <translation>Seed code:</translation>
    </message>
    <message>
        <source>登录密码：</source>
        <translation>Login password:</translation>
    </message>
    <message>
        <source>计算密码</source>
        <translation>&amp;Compute</translation>
    </message>
    <message>
        <source>关  闭</source>
        <translation>C&amp;lose</translation>
    </message>
    <message>
        <source>种子码不能为空，请重新输入填写!</source>
        <translation>The seed code must not be empty. Please enter it again.</translation>
    </message>
    <message>
        <source>修改登录密码失败，错误码：</source>
        <translation>Changing the login password failed, error code: </translation>
    </message>
    <message>
        <source>计算出的登录密码已成功写入锁中！</source>
        <translation>The computed login password has been written to the key.</translation>
    </message>
</context>
<context>
    <name>lx730::console::TSetstorageForm</name>
    <message>
        <source>存储区读写</source>
        <translation>Storage Zones</translation>
    </message>
    <message>
        <source>第一存储区(1024字节)</source>
        <translation>Zone 1 (1024 bytes)</translation>
    </message>
    <message>
        <source>第二存储区(512字节)</source>
        <translation>Zone 2 (512 bytes)</translation>
    </message>
    <message>
        <source>第三存储区(512字节)</source>
        <translation>Zone 3 (512 bytes)</translation>
    </message>
    <message>
        <source>读取数据</source>
        <translation>&amp;Read</translation>
    </message>
    <message>
        <source>写入数据</source>
        <translation>&amp;Write</translation>
    </message>
    <message>
        <source>关  闭</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>读取失败，错误码：</source>
        <translation>Reading failed, error code: </translation>
    </message>
    <message>
        <source>读取成功！</source>
        <translation>Read successfully.</translation>
    </message>
    <message>
        <source>写入失败，错误码：</source>
        <translation>Writing failed, error code: </translation>
    </message>
    <message>
        <source>写入成功！</source>
        <translation>Written successfully.</translation>
    </message>
</context>
<context>
    <name>lx730::console::TlxinfoForm</name>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>加密锁信息</source>
        <translation>Key Information</translation>
    </message>
    <message>
        <source>加密锁型号：</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>存储区大小：</source>
        <translation>Storage size:</translation>
    </message>
    <message>
        <source>生产日期：</source>
        <translation>Production date:</translation>
    </message>
    <message>
        <source>加密锁序列号：</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>加密锁识别码：</source>
        <translation>Identification code:</translation>
    </message>
    <message>
        <source>确  定</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>lx730::production</name>
    <message>
        <source>加载的文件不正确，请重新加载！</source>
        <translation>This is not a production profile. Please load another file.</translation>
    </message>
    <message>
        <source>打开的文件有误！</source>
        <translation>The file is damaged.</translation>
    </message>
    <message>
        <source>%1不存在</source>
        <translation>%1 does not exist</translation>
    </message>
    <message>
        <source>未找到LX730加密锁!</source>
        <translation>No LX730 key found.</translation>
    </message>
    <message>
        <source>管理密码出错，请检查!</source>
        <translation>Wrong management password. Please check it.</translation>
    </message>
    <message>
        <source>操作失败，请尝试单一设置!</source>
        <translation>The key failed. Try its settings one at a time.</translation>
    </message>
    <message>
        <source>处理中...</source>
        <translation>Working...</translation>
    </message>
    <message>
        <source>生产记录无法写入，生产已停止：%1</source>
        <translation>The production journal cannot be written; production has stopped: %1</translation>
    </message>
    <message>
        <source>还有%1只加密锁未处理！</source>
        <translation>%1 more key(s) not processed.</translation>
    </message>
    <message>
        <source>第%1只操作成功，请换下一只锁！</source>
        <translation>Keys done: %1. Please plug in the next key.</translation>
    </message>
    <message>
        <source>%1含有加密锁不能保存的字符！</source>
        <translation>%1 contains characters the key cannot store.</translation>
    </message>
    <message>
        <source>%1超过32字节！</source>
        <translation>%1 is longer than 32 bytes.</translation>
    </message>
    <message>
        <source>新管理密码</source>
        <translation>The new management password</translation>
    </message>
    <message>
        <source>管理密码不能为空，请重新输入!</source>
        <translation>The management password must not be empty. Please enter it again.</translation>
    </message>
    <message>
        <source>种子码</source>
        <translation>The seed code</translation>
    </message>
    <message>
        <source>种子码不能为空，请重新输入填写!</source>
        <translation>The seed code must not be empty. Please enter it again.</translation>
    </message>
    <message>
        <source>加密锁识别码</source>
        <translation>The identification code</translation>
    </message>
    <message>
        <source>加密锁识别码不能为空！</source>
        <translation>The identification code must not be empty.</translation>
    </message>
    <message>
        <source>管理密码</source>
        <translation>The management password</translation>
    </message>
    <message>
        <source>生产已按要求停止，后面的加密锁未处理。</source>
        <translation>Production stopped as asked; the keys after this one were not touched.</translation>
    </message>
    <message>
        <source>本批次已满（%1只），生产已停止。</source>
        <translation>The batch is full (%1 keys); production stopped.</translation>
    </message>
    <message>
        <source>本批次：%1</source>
        <translation> Batch: %1</translation>
    </message>
    <message>
        <source>加密锁%1的生产记录无法写入，生产已停止：%2</source>
        <translation>The record of key %1 could not be written; production stopped: %2</translation>
    </message>
    <message>
        <source>加密锁%1的生产记录无法写入生产记录库，已暂存在%2，生产已停止：%3</source>
        <translation>The record of key %1 could not go into the journal and waits in %2; production stopped: %3</translation>
    </message>
    <message>
        <source>正在等待生产记录，它正被另一个程序占用...</source>
        <translation>Waiting for the journal, held by another program...</translation>
    </message>
</context>
</TS>
